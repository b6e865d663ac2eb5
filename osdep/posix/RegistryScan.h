// SPDX-License-Identifier: MIT
#pragma once

// Linux and other POSIX systems only: the structural pre-pass of the settings
// store's file parser. One scan over a text marks every line break, and every
// line break, quote and backslash (the only bytes at which the grammar's
// lines and texts change course), one bit a byte for each kind, and notes
// whether the text
// is plain ASCII without NUL (then it needs no further check of its
// encoding). The grammar then steps from mark to mark instead of looking at
// every byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tl::kestrel::platform::store {

// Which code the scans run: the fastest the processor has (AVX2 for the
// marks, where the build can target it), SSE2 where the compiler has it, or
// the portable path of the same result (which the tests compare with them).
enum class ScanPath { kFastest, kSse2, kPortable };

// The number of hex digits at the start of [p, end), counted up to 16. The
// bytes up to `readable` (at least `end`) may be read.
inline std::size_t HexDigitRun(const char* p, const char* end, const char* readable,
                               ScanPath path = ScanPath::kFastest);

// The length of the run of "XX," groups (two hex digits and a comma) at the
// start of [p, end), in bytes: a multiple of 3. The bytes up to `readable`
// (at least `end`) may be read.
inline std::size_t HexPairRun(const char* p, const char* end, const char* readable,
                              ScanPath path = ScanPath::kFastest);

// The length of the run at the start of [p, end) whose bytes stand as in
// "XX,XX,XX": a comma at every third byte, hex digits at the others. The
// bytes up to `readable` (at least `end`) may be read.
inline std::size_t HexGroupRun(const char* p, const char* end, const char* readable,
                               ScanPath path = ScanPath::kFastest);

class TextMarks {
 public:
  using Path = ScanPath;
  enum Kind : unsigned {
    kLineBreaks = 0,  // '\n'
    kTextStops = 1,   // '\n', '"' and '\\'
  };
  static constexpr unsigned kKinds = 2;

  // Marks [text + from, text + size), scanned as far as asked for.
  TextMarks(const char* text, std::size_t size, std::size_t from = 0,
            Path path = Path::kFastest) noexcept;

  // Scans the whole text now; true when it is ASCII without NUL.
  bool ScanAll();

  // The first mark of `kind` at or after `at`, a place in the text not
  // before the offset the marks start at; else the text's end. Places, not
  // offsets, so that the grammar's steps need no conversion.
  const char* Next(Kind kind, const char* at) {
    const auto offset = static_cast<std::size_t>(at - m_first);
    const std::size_t block = offset / 64;
    if (block < m_blocks) {
      const std::uint64_t bits = m_words[kKinds * block + kind] >> (offset % 64);
      if (bits != 0) return at + __builtin_ctzll(bits);
      // Mostly in the next block (a line or a name is short).
      if (block + 1 < m_blocks) {
        const std::uint64_t next = m_words[kKinds * (block + 1) + kind];
        if (next != 0) return m_first + (block + 1) * 64 + __builtin_ctzll(next);
      }
    }
    return m_text + NextAfter(kind, static_cast<std::size_t>(at - m_text));
  }
  // The same by offsets: of the first mark at or after `from`, or the
  // text's size.
  std::size_t Next(Kind kind, std::size_t from) {
    return static_cast<std::size_t>(Next(kind, m_text + from) - m_text);
  }

  // The marks of `kind` of the 64 bytes from offset base() + 64 * block: bit
  // i stands for the byte at offset base() + 64 * block + i. The block must
  // start before the text's end.
  std::uint64_t Word(Kind kind, std::size_t block) {
    while (block >= m_blocks) ScanMore();
    return m_words[kKinds * block + kind];
  }
  std::size_t base() const { return m_base; }

  // The marks of `kind` of the 64 bytes from offset base() + `from`, which
  // lies before the text's end: bit i stands for the byte at base() + from
  // + i (none stand for bytes past the end).
  std::uint64_t Window(Kind kind, std::size_t from) {
    const std::size_t block = from / 64;
    const std::size_t shift = from % 64;
    std::uint64_t bits = Word(kind, block) >> shift;
    if (shift != 0 && (block + 1) * 64 < m_size - m_base)
      bits |= Word(kind, block + 1) << (64 - shift);
    return bits;
  }

  // The marks scanned so far, kKinds words for each 64 bytes from base():
  // bit i of word kKinds * k + kind stands for byte 64k + i.
  const std::vector<std::uint64_t>& words() const { return m_words; }

 private:
  void ScanMore();
  // Next, beyond the block of `from`.
  std::size_t NextAfter(Kind kind, std::size_t from);

  const char* m_text;
  std::size_t m_size;
  std::size_t m_base;     // the offset of the first block
  const char* m_first;    // m_text + m_base
  std::size_t m_scanned;  // the offset up to which the text is scanned
  Path m_path;
  bool m_plain = true;
  std::vector<std::uint64_t> m_words;
  std::size_t m_blocks = 0;  // the blocks scanned: m_words holds kKinds words for each
};

namespace scan {

inline bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

#if defined(__SSE2__)
// Bit i set where byte i of the 16 is a hex digit.
inline unsigned HexDigitsOf16(__m128i bytes) {
  const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)));
}

// Bit i (below 15) set where byte i of the 16 stands as in "XX,XX,XX,XX,XX,".
// Each byte is measured from what its place wants: a digit from '0' (up to
// 9 above it), or lowered from 'a' (up to 5 above); a comma from ',' (0
// above) - its second measure is from 0, which a lowered byte (bit 5 set)
// never equals.
inline unsigned HexGroupsOf16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digitBase =
      _mm_setr_epi8('0', '0', ',', '0', '0', ',', '0', '0', ',', '0', '0', ',', '0', '0', ',', '0');
  const __m128i digitSpan = _mm_setr_epi8(9, 9, 0, 9, 9, 0, 9, 9, 0, 9, 9, 0, 9, 9, 0, 9);
  const __m128i letterBase =
      _mm_setr_epi8('a', 'a', 0, 'a', 'a', 0, 'a', 'a', 0, 'a', 'a', 0, 'a', 'a', 0, 'a');
  const __m128i letterSpan = _mm_setr_epi8(5, 5, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0, 5);
  const __m128i digit = _mm_sub_epi8(bytes, digitBase);
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, digitSpan), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), letterBase);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, letterSpan), letter);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter))) & 0x7FFFu;
}
#endif

}  // namespace scan

inline std::size_t HexDigitRun(const char* p, const char* end, const char* readable,
                               ScanPath path) {
#if defined(__SSE2__)
  if (path != ScanPath::kPortable && readable - p >= 16) {
    const unsigned digits =
        scan::HexDigitsOf16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const auto run = static_cast<std::size_t>(__builtin_ctz(~digits));  // at most 16
    const auto left = static_cast<std::size_t>(end - p);
    return run < left ? run : left;
  }
#endif
  (void)readable;
  (void)path;
  std::size_t run = 0;
  while (run < 16 && p + run != end && scan::IsHexDigit(p[run])) ++run;
  return run;
}

inline std::size_t HexPairRun(const char* p, const char* end, const char* readable, ScanPath path) {
  const char* at = p;
#if defined(__SSE2__)
  if (path != ScanPath::kPortable) {
    // Five whole groups at a time; then the groups of the last 16 bytes
    // read that lie before `end`.
    while (readable - at >= 16) {
      const unsigned good = scan::HexGroupsOf16(at);
      if (good == 0x7FFFu && end - at >= 15) {
        at += 15;
        continue;
      }
      auto run = static_cast<std::size_t>(__builtin_ctz(~good));
      const auto left = static_cast<std::size_t>(end - at);
      if (run > left) run = left;
      // Whole groups of the run (at most 16 bytes), without a division.
      constexpr unsigned char kWhole[17] = {0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15};
      return static_cast<std::size_t>(at - p) + kWhole[run];
    }
  }
#endif
  (void)readable;
  (void)path;
  while (end - at >= 3 && scan::IsHexDigit(at[0]) && scan::IsHexDigit(at[1]) && at[2] == ',')
    at += 3;
  return static_cast<std::size_t>(at - p);
}

inline std::size_t HexGroupRun(const char* p, const char* end, const char* readable,
                               ScanPath path) {
  const char* at = p;
#if defined(__SSE2__)
  if (path != ScanPath::kPortable) {
    // Five groups at a time, the same pattern each time.
    while (readable - at >= 16) {
      const unsigned good = scan::HexGroupsOf16(at);
      const auto left = static_cast<std::size_t>(end - at);
      if (good == 0x7FFFu && left >= 15) {
        at += 15;
        continue;
      }
      auto run = static_cast<std::size_t>(__builtin_ctz(~good));  // at most 15
      if (run > left) run = left;
      return static_cast<std::size_t>(at - p) + run;
    }
  }
#endif
  (void)readable;
  (void)path;
  // From a place where the pattern starts (a multiple of 15 bytes in).
  for (std::size_t i = 0; at != end; ++at, i = i == 2 ? 0 : i + 1)
    if (i == 2 ? *at != ',' : !scan::IsHexDigit(*at)) break;
  return static_cast<std::size_t>(at - p);
}

}  // namespace tl::kestrel::platform::store
