// SPDX-License-Identifier: MIT
// POSIX stand-in for the code-page converter: iconv. Code page 0 is the
// codeset of the calling thread's LC_CTYPE locale; the process locale is only
// read, never changed.
//
// Speed: every text goes through in time linear in its length. An ASCII
// codeset (the C locale's, and code page 20127) maps unit by unit with no
// converter at all. Other codesets take one iconv call per text, and one more
// only after each byte or character that has to be replaced. Wide text is
// handed to iconv as wchar_t (UTF-32) rather than UTF-16: from UTF-16, glibc
// converts in two steps, and a character that the second step refuses makes it
// convert its whole internal buffer again, some microseconds for every
// missing character; from wchar_t it is one step and a refusal costs no more
// than a character. The UTF-32 units are decoded here, a stack buffer at a
// time, so the converter allocates nothing. An open iconv descriptor is kept
// per thread, since opening one costs far more than converting a short text.
#include "osdep/platform/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "osdep/platform/error.h"
#include "osdep/posix/Codeset.h"

namespace tl::kestrel::platform {

namespace {

static_assert(sizeof(wchar_t) == 4, "wchar_t holds a whole code point (UTF-32)");

constexpr std::uint32_t kErrorInvalidParameter = 87;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kUtf16 = "UTF-16BE";
#else
constexpr const char* kUtf16 = "UTF-16LE";
#endif
constexpr const char* kWideUnits = "WCHAR_T";  // iconv's name for wchar_t text

constexpr const char* kAscii = "ASCII";

const char* CodesetOf(std::uint32_t codePage) noexcept {
  switch (codePage) {
    case 0:
      return nl_langinfo(CODESET);
    case 20127:
      return kAscii;
    case 932:
      return "CP932";
    default:
      return nullptr;
  }
}

// Whether `codeset` is plain 7-bit ASCII, as the C and POSIX locales' are.
bool IsAscii(const char* codeset) noexcept {
  return std::strcmp(codeset, kAscii) == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
         std::strcmp(codeset, "US-ASCII") == 0;
}

// One open converter per direction and codeset, kept per thread because an
// iconv descriptor carries conversion state; reused until the codeset
// changes.
class Converter {
 public:
  ~Converter() { Close(); }

  iconv_t Get(const char* from, const char* to, const char* codeset) noexcept {
    if (m_cd != reinterpret_cast<iconv_t>(-1) && std::strcmp(m_codeset, codeset) == 0) {
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return m_cd;
    }
    Close();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    m_dropsTags = std::strcmp(from, kWideUnits) == 0 && DropsTags(cd);
    std::size_t length = std::strlen(codeset);
    if (length < sizeof m_codeset) {  // a name too long to remember is opened each time
      std::memcpy(m_codeset, codeset, length + 1);
      m_cd = cd;
    } else {
      m_transient = cd;
    }
    return cd;
  }

  // Closes a descriptor that could not be cached.
  void Done() noexcept {
    if (m_transient != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(m_transient);
      m_transient = reinterpret_cast<iconv_t>(-1);
    }
  }

  // Whether the target drops Unicode tag characters (U+E0000 to U+E007F)
  // without a word, as glibc's converters do for a target that lacks them.
  bool dropsTags() const noexcept { return m_dropsTags; }

 private:
  // Tried once per open converter from wide text, on one tag character.
  static bool DropsTags(iconv_t cd) noexcept {
    wchar_t tag = 0xE0041;
    char* in = reinterpret_cast<char*>(&tag);
    std::size_t inLeft = sizeof tag;
    char out[16];
    char* cursor = out;
    std::size_t left = sizeof out;
    const std::size_t result = iconv(cd, &in, &inLeft, &cursor, &left);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return result != static_cast<std::size_t>(-1) && cursor == out;
  }

  void Close() noexcept {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    m_cd = reinterpret_cast<iconv_t>(-1);
    m_codeset[0] = '\0';
  }

  iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
  iconv_t m_transient = reinterpret_cast<iconv_t>(-1);
  char m_codeset[64] = {};
  bool m_dropsTags = false;
};

enum Direction { kToWide, kToNarrow };

struct ConverterCache {
  Converter slots[2][2];  // code page 0 and 932, by direction
  Converter named;        // a codeset by name, to wide text
};

thread_local ConverterCache t_cache;

// The converter of `codeset` in `direction`, with its descriptor in `cd`;
// null, with last error 87, when iconv cannot open it.
Converter* Open(std::uint32_t codePage, const char* codeset, Direction direction,
                iconv_t& cd) noexcept {
  Converter& converter = t_cache.slots[codePage == 0 ? 0 : 1][direction];
  cd = direction == kToWide ? converter.Get(codeset, kUtf16, codeset)
                            : converter.Get(kWideUnits, codeset, codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastErrorCode(kErrorInvalidParameter);
    return nullptr;
  }
  return &converter;
}

// Where converted bytes go: the caller's buffer while it has room, then a
// scratch buffer that only counts what the rest of the text needs.
class Output {
 public:
  Output(char* out, std::size_t room) noexcept {
    if (out != nullptr && room > 0) {
      m_cursor = out;
      m_left = room;
    } else {
      Count();
    }
  }

  // One iconv call on the input (null: the final shift back to the initial
  // state), adding what it produced; its result and errno as iconv left them.
  std::size_t Convert(iconv_t cd, char** in, std::size_t* inLeft) noexcept {
    char* before = m_cursor;
    const std::size_t result = iconv(cd, in, inLeft, &m_cursor, &m_left);
    const int error = errno;
    m_total += static_cast<std::size_t>(m_cursor - before);
    if (m_counting) Rewind();
    errno = error;
    return result;
  }

  // Adds a replacement of `size` bytes (at most a few).
  void Put(const char* bytes, std::size_t size) noexcept {
    if (m_left < size) Count();
    std::memcpy(m_cursor, bytes, size);
    m_cursor += size;
    m_left -= size;
    m_total += size;
    if (m_counting) Rewind();
  }

  // The caller's room is full: only count from here on.
  void Count() noexcept {
    m_counting = true;
    Rewind();
  }

  std::size_t total() const noexcept { return m_total; }

 private:
  void Rewind() noexcept {
    m_cursor = m_scratch;
    m_left = sizeof m_scratch;
  }

  char* m_cursor = nullptr;
  std::size_t m_left = 0;
  std::size_t m_total = 0;
  bool m_counting = false;
  char m_scratch[1024];
};

// Converts the `inLeft` bytes at `in` into `output`. Whatever the converter
// refuses (EILSEQ, or EINVAL for a sequence cut off at the end) becomes
// `replacement` and `step` input bytes are stepped over; the conversion then
// goes on from there.
void ConvertAll(iconv_t cd, const char* in, std::size_t inLeft, Output& output,
                const char* replacement, std::size_t replacementSize, std::size_t step) noexcept {
  char* cursor = const_cast<char*>(in);
  while (inLeft > 0) {
    if (output.Convert(cd, &cursor, &inLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.Count();
      continue;
    }
    output.Put(replacement, replacementSize);
    const std::size_t skip = inLeft < step ? inLeft : step;
    cursor += skip;
    inLeft -= skip;
  }
}

// Finishes a conversion: the shift back to the initial state, for codesets
// that keep one.
void Finish(iconv_t cd, Output& output) noexcept {
  while (output.Convert(cd, nullptr, nullptr) == static_cast<std::size_t>(-1) && errno == E2BIG)
    output.Count();
}

std::size_t ToWide(iconv_t cd, const char* text, std::size_t count, WChar* out,
                   std::size_t room) noexcept {
  const WChar replacement = 0xFFFD;
  if (room > static_cast<std::size_t>(-1) / sizeof(WChar))
    room = static_cast<std::size_t>(-1) / sizeof(WChar);
  Output output(reinterpret_cast<char*>(out), room * sizeof(WChar));
  ConvertAll(cd, text, count, output, reinterpret_cast<const char*>(&replacement),
             sizeof replacement, 1);
  Finish(cd, output);
  return output.total() / sizeof(WChar);
}

// ASCII to UTF-16: each byte above 0x7F is invalid and becomes U+FFFD.
std::size_t AsciiToWide(const char* text, std::size_t count, WChar* out,
                        std::size_t room) noexcept {
  const std::size_t written = out == nullptr ? 0 : count < room ? count : room;
  for (std::size_t i = 0; i < written; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    out[i] = byte < 0x80 ? static_cast<WChar>(byte) : static_cast<WChar>(0xFFFD);
  }
  return count;
}

bool IsHighSurrogate(WChar unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WChar unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 to ASCII: every character outside it, a surrogate pair or a lone
// surrogate, becomes one '?'.
std::size_t WideToAscii(const WChar* text, std::size_t count, char* out,
                        std::size_t room) noexcept {
  if (out == nullptr) room = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i, ++n) {
    const WChar unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(text[i + 1])) ++i;
    if (n < room) out[n] = unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return n;
}

}  // namespace

std::size_t NarrowToWide(std::uint32_t codePage, const char* text, std::size_t count, WChar* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  const char* codeset = CodesetOf(codePage);
  if (codeset == nullptr) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  if (IsAscii(codeset)) return AsciiToWide(text, count, out, room);
  iconv_t cd;
  Converter* converter = Open(codePage, codeset, kToWide, cd);
  if (converter == nullptr) return 0;
  const std::size_t units = ToWide(cd, text, count, out, room);
  converter->Done();
  return units;
}

std::size_t CodesetToWide(const char* codeset, const char* text, std::size_t count, WChar* out,
                          std::size_t room) noexcept {
  if (count == 0) return 0;
  Converter& converter = t_cache.named;
  iconv_t cd = converter.Get(codeset, kUtf16, codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  const std::size_t units = ToWide(cd, text, count, out, room);
  converter.Done();
  return units;
}

std::size_t WideToNarrow(std::uint32_t codePage, const WChar* text, std::size_t count, char* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  const char* codeset = CodesetOf(codePage);
  if (codeset == nullptr) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  if (IsAscii(codeset)) return WideToAscii(text, count, out, room);
  iconv_t cd;
  Converter* converter = Open(codePage, codeset, kToNarrow, cd);
  if (converter == nullptr) return 0;
  // A character the target lacks becomes one '?'. A lone surrogate, which no
  // codeset holds, is one too, and so is a tag character where the target
  // would drop it without a word.
  const bool replaceTags = converter->dropsTags();
  Output output(out, room);
  wchar_t units[1024];
  for (std::size_t i = 0; i < count;) {
    std::size_t n = 0;
    for (; n < sizeof units / sizeof units[0] && i < count; ++n) {
      wchar_t code = text[i++];
      if (IsHighSurrogate(static_cast<WChar>(code)) && i < count && IsLowSurrogate(text[i])) {
        code = 0x10000 + ((code - 0xD800) << 10) + (text[i++] - 0xDC00);
        if (replaceTags && code >= 0xE0000 && code <= 0xE007F) code = L'?';
      } else if (code >= 0xD800 && code <= 0xDFFF) {
        code = L'?';
      }
      units[n] = code;
    }
    ConvertAll(cd, reinterpret_cast<const char*>(units), n * sizeof units[0], output, "?", 1,
               sizeof units[0]);
  }
  Finish(cd, output);
  converter->Done();
  return output.total();
}

std::size_t WholeCharacterPrefix(const char* text, std::size_t count, std::size_t limit) noexcept {
  if (count <= limit) return count;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
      std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0) {
    return Utf8WholePrefix(text, count, limit);
  }
  if (MB_CUR_MAX == 1) return limit;
  // Another multibyte codeset: step through whole characters from the start
  // (its later bytes may look like single ones).
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < limit) {
    const std::size_t length = std::mbrlen(text + at, count - at, &state);
    if (length == static_cast<std::size_t>(-2)) break;  // cut short by the text's end
    const std::size_t step = length == static_cast<std::size_t>(-1) || length == 0 ? 1 : length;
    if (length == static_cast<std::size_t>(-1)) state = std::mbstate_t{};
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

}  // namespace tl::kestrel::platform
