// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the structural pre-pass of the settings
// store's file parser (see RegistryScan.h); SSE2 where the compiler has it,
// with a portable path of the same result.
#include "osdep/posix/RegistryScan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TL_SCAN_AVX2 1
#endif

namespace tl::kestrel::platform::store {
namespace {

// Bytes scanned at a time once the grammar asks beyond the marks it has.
constexpr std::size_t kChunk = 64 * 64;

// The line breaks, quotes and backslashes of 64 bytes, one bit a byte.
struct Block {
  std::uint64_t lines = 0;
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
};

// The `count` (at most 64) bytes at `p`; clears `plain` for a byte above 0x7F
// or a NUL.
Block PortableBlock(const unsigned char* p, std::size_t count, bool& plain) {
  Block block;
  unsigned char high = 0;
  bool zero = false;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = p[i];
    if (c == '\n') block.lines |= std::uint64_t{1} << i;
    if (c == '"') block.quotes |= std::uint64_t{1} << i;
    if (c == '\\') block.backslashes |= std::uint64_t{1} << i;
    high |= c;
    zero = zero || c == 0;
  }
  if ((high & 0x80) != 0 || zero) plain = false;
  return block;
}

#if defined(__SSE2__)
// The bits of 16 compared bytes. The mask is 16 bits wide already: taken as
// unsigned, it needs no further zero extension.
std::uint64_t Mask16(__m128i equal) { return static_cast<unsigned>(_mm_movemask_epi8(equal)); }
std::uint64_t Mask64(__m128i a, __m128i b, __m128i c, __m128i d) {
  return Mask16(a) | Mask16(b) << 16 | Mask16(c) << 32 | Mask16(d) << 48;
}
// Bytes equal to `c`.
__m128i Equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
// Quotes and backslashes, joined before their mask is taken.
__m128i QuoteOrBackslash(__m128i bytes) {
  return _mm_or_si128(Equal(bytes, '"'), Equal(bytes, '\\'));
}

// The marks of the whole 64-byte blocks in [p, end) into `words` (kKinds
// words a block); clears `plain` when a byte above 0x7F or a NUL is among
// them. Returns where it stopped.
const unsigned char* Sse2Blocks(const unsigned char* p, const unsigned char* end, bool& plain,
                                std::uint64_t* words) {
  __m128i high = _mm_setzero_si128();
  __m128i low = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; end - p >= 64; p += 64, words += TextMarks::kKinds) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    // A high bit anywhere, or a NUL (the minimum is then 0).
    high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    low = _mm_min_epu8(low, _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d)));
    const std::uint64_t lines =
        Mask64(Equal(a, '\n'), Equal(b, '\n'), Equal(c, '\n'), Equal(d, '\n'));
    const std::uint64_t others =
        Mask64(QuoteOrBackslash(a), QuoteOrBackslash(b), QuoteOrBackslash(c), QuoteOrBackslash(d));
    words[TextMarks::kLineBreaks] = lines;
    words[TextMarks::kTextStops] = lines | others;
  }
  if (_mm_movemask_epi8(_mm_or_si128(high, _mm_cmpeq_epi8(low, _mm_setzero_si128()))) != 0)
    plain = false;
  return p;
}
#endif

#if defined(TL_SCAN_AVX2)
// The same as Sse2Blocks, 32 bytes a compare.
__attribute__((target("avx2"))) const unsigned char* Avx2Blocks(const unsigned char* p,
                                                                const unsigned char* end,
                                                                bool& plain, std::uint64_t* words) {
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  __m256i high = _mm256_setzero_si256();
  __m256i low = _mm256_set1_epi8(static_cast<char>(0xFF));
  for (; end - p >= 64; p += 64, words += TextMarks::kKinds) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    high = _mm256_or_si256(high, _mm256_or_si256(a, b));
    low = _mm256_min_epu8(low, _mm256_min_epu8(a, b));
    const __m256i linesA = _mm256_cmpeq_epi8(a, newline);
    const __m256i linesB = _mm256_cmpeq_epi8(b, newline);
    const __m256i stopsA = _mm256_or_si256(
        linesA, _mm256_or_si256(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(a, backslash)));
    const __m256i stopsB = _mm256_or_si256(
        linesB, _mm256_or_si256(_mm256_cmpeq_epi8(b, quote), _mm256_cmpeq_epi8(b, backslash)));
    // Each mask taken as unsigned: 32 bits, no sign spread above them.
    words[TextMarks::kLineBreaks] =
        std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(linesA))} |
        std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(linesB))} << 32;
    words[TextMarks::kTextStops] =
        std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(stopsA))} |
        std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(stopsB))} << 32;
  }
  const __m256i bad = _mm256_or_si256(high, _mm256_cmpeq_epi8(low, _mm256_setzero_si256()));
  if (_mm256_movemask_epi8(bad) != 0) plain = false;
  return p;
}

// Whether the processor runs AVX2 code; asked once.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace

TextMarks::TextMarks(const char* text, std::size_t size, std::size_t from, Path path) noexcept
    : m_text(text),
      m_size(size),
      m_base(std::min(from, size)),
      m_first(text + m_base),
      m_scanned(std::min(from, size)),
      m_path(path) {}

void TextMarks::ScanMore() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
  const std::size_t end = m_size - m_scanned > kChunk ? m_scanned + kChunk : m_size;
  const std::size_t blocks = (end - m_scanned + 63) / 64;
  m_words.resize(m_words.size() + kKinds * blocks);
  std::uint64_t* words = m_words.data() + kKinds * m_blocks;
  const unsigned char* at = bytes + m_scanned;
#if defined(__SSE2__)
  if (m_path != Path::kPortable) {
    const unsigned char* done =
#if defined(TL_SCAN_AVX2)
        m_path == Path::kFastest && HasAvx2() ? Avx2Blocks(at, bytes + end, m_plain, words) :
#endif
                                              Sse2Blocks(at, bytes + end, m_plain, words);
    words += kKinds * static_cast<std::size_t>((done - at) / 64);
    at = done;
  }
#endif
  for (; at != bytes + end; words += kKinds) {
    const std::size_t count = std::min<std::size_t>(64, static_cast<std::size_t>(bytes + end - at));
    const Block block = PortableBlock(at, count, m_plain);
    words[kLineBreaks] = block.lines;
    words[kTextStops] = block.lines | block.quotes | block.backslashes;
    at += count;
  }
  m_scanned = end;
  m_blocks += blocks;
}

std::size_t TextMarks::NextAfter(Kind kind, std::size_t from) {
  if (from >= m_size) return m_size;
  std::size_t block = (from - m_base) / 64;
  while (block >= m_blocks) ScanMore();  // from is below m_size: its block exists
  std::uint64_t bits =
      m_words[kKinds * block + kind] & (~std::uint64_t{0} << ((from - m_base) % 64));
  while (bits == 0) {
    if (++block * 64 >= m_size - m_base) return m_size;
    while (block >= m_blocks) ScanMore();
    bits = m_words[kKinds * block + kind];
  }
  return m_base + block * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
}

bool TextMarks::ScanAll() {
  m_words.reserve(kKinds * ((m_size - m_base) / 64 + 1));
  while (m_scanned != m_size) ScanMore();
  return m_plain;
}

}  // namespace tl::kestrel::platform::store
