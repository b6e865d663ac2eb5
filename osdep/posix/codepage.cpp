// SPDX-License-Identifier: MIT
// POSIX stand-in for the code-page converter: iconv. Code page 0 is the
// codeset of the calling thread's LC_CTYPE locale; the process locale is only
// read, never changed.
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

constexpr std::uint32_t kErrorInvalidParameter = 87;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kUtf16 = "UTF-16BE";
#else
constexpr const char* kUtf16 = "UTF-16LE";
#endif

const char* CodesetOf(std::uint32_t codePage) noexcept {
  switch (codePage) {
    case 0:
      return nl_langinfo(CODESET);
    case 20127:
      return "ASCII";
    case 932:
      return "CP932";
    default:
      return nullptr;
  }
}

// One open converter per direction and codeset, kept per thread because an
// iconv descriptor carries conversion state. Opening one costs far more than
// converting a short text, so it is reused until the codeset changes.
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

 private:
  void Close() noexcept {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    m_cd = reinterpret_cast<iconv_t>(-1);
    m_codeset[0] = '\0';
  }

  iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
  iconv_t m_transient = reinterpret_cast<iconv_t>(-1);
  char m_codeset[64] = {};
};

enum Direction { kToWide, kToNarrow };

struct ConverterCache {
  Converter slots[3][2];  // code page 0, 20127, 932 by direction
  Converter named;        // a codeset by name, to wide text
};

thread_local ConverterCache t_cache;

Converter& Slot(std::uint32_t codePage, Direction direction) noexcept {
  int index = codePage == 0 ? 0 : codePage == 20127 ? 1 : 2;
  return t_cache.slots[index][direction];
}

// The converter of `codePage` in `direction`, with its descriptor in `cd`;
// null, with last error 87, for a code page without a codeset or one that
// iconv cannot open.
Converter* Open(std::uint32_t codePage, Direction direction, iconv_t& cd) noexcept {
  const char* codeset = CodesetOf(codePage);
  if (codeset == nullptr) {
    SetLastErrorCode(kErrorInvalidParameter);
    return nullptr;
  }
  Converter& converter = Slot(codePage, direction);
  cd = direction == kToWide ? converter.Get(codeset, kUtf16, codeset)
                            : converter.Get(kUtf16, codeset, codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SetLastErrorCode(kErrorInvalidParameter);
    return nullptr;
  }
  return &converter;
}

// Runs the conversion of [in, in + inLeft) into [out, out + room) and then,
// once that is full, into a scratch buffer just to count what the rest needs.
// `skip` tells how many input bytes one replacement stands for at `in`, and
// `replacement` is the replacement's encoded form. Returns the output size in
// bytes.
template <class SkipFn>
std::size_t Run(iconv_t cd, const char* in, std::size_t inLeft, char* out, std::size_t room,
                const char* replacement, std::size_t replacementSize, SkipFn skip) noexcept {
  char scratch[256];
  std::size_t total = 0;
  char* cursor = out;
  std::size_t left = room;
  bool counting = (out == nullptr || room == 0);
  if (counting) {
    cursor = scratch;
    left = sizeof scratch;
  }
  char* inCursor = const_cast<char*>(in);
  bool flushed = false;
  for (;;) {
    char* before = cursor;
    std::size_t result;
    if (inLeft > 0) {
      result = iconv(cd, &inCursor, &inLeft, &cursor, &left);
    } else {
      result = iconv(cd, nullptr, nullptr, &cursor, &left);  // shift back to the initial state
    }
    total += static_cast<std::size_t>(cursor - before);
    if (result != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) {
        if (flushed) break;
        flushed = true;
        continue;
      }
      continue;
    }
    if (errno == E2BIG) {
      counting = true;
      cursor = scratch;
      left = sizeof scratch;
      continue;
    }
    if (inLeft == 0) break;  // the final shift sequence failed: nothing more to emit
    // EILSEQ or EINVAL: the text at `inCursor` cannot be converted. Emit the
    // replacement and step over it.
    if (left < replacementSize) {  // no room for it here: go on counting in fresh scratch
      counting = true;
      cursor = scratch;
      left = sizeof scratch;
    }
    std::memcpy(cursor, replacement, replacementSize);
    cursor += replacementSize;
    left -= replacementSize;
    total += replacementSize;
    std::size_t step = skip(inCursor, inLeft);
    inCursor += step;
    inLeft -= step;
    if (counting) {
      cursor = scratch;
      left = sizeof scratch;
    }
  }
  return total;
}

}  // namespace

namespace {

std::size_t ToWide(iconv_t cd, const char* text, std::size_t count, WChar* out,
                   std::size_t room) noexcept {
  const WChar replacement = 0xFFFD;
  if (room > static_cast<std::size_t>(-1) / sizeof(WChar))
    room = static_cast<std::size_t>(-1) / sizeof(WChar);
  std::size_t bytes = Run(cd, text, count, reinterpret_cast<char*>(out), room * sizeof(WChar),
                          reinterpret_cast<const char*>(&replacement), sizeof replacement,
                          [](const char*, std::size_t) -> std::size_t { return 1; });
  return bytes / sizeof(WChar);
}

}  // namespace

std::size_t NarrowToWide(std::uint32_t codePage, const char* text, std::size_t count, WChar* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  iconv_t cd;
  Converter* converter = Open(codePage, kToWide, cd);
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

namespace {

// Whether the units at `text` (`left` of them) start with a Unicode tag
// character (U+E0000 to U+E007F), which glibc's converters drop without a
// word when the target lacks it.
bool StartsWithTag(const WChar* text, std::size_t left) noexcept {
  return left >= 2 && text[0] == 0xDB40 && text[1] >= 0xDC00 && text[1] <= 0xDC7F;
}

// Steps over one character the target lacks: a surrogate pair counts as one
// character, and a lone surrogate is replaced too.
std::size_t SkipCharacter(const char* at, std::size_t left) noexcept {
  if (left >= 2 * sizeof(WChar)) {
    WChar first, second;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&second, at + sizeof first, sizeof second);
    if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF)
      return 2 * sizeof(WChar);
  }
  return left < sizeof(WChar) ? left : sizeof(WChar);
}

}  // namespace

std::size_t WideToNarrow(std::uint32_t codePage, const WChar* text, std::size_t count, char* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  iconv_t cd;
  Converter* converter = Open(codePage, kToNarrow, cd);
  if (converter == nullptr) return 0;
  // A character the target lacks is replaced by one '?'. Tag characters are
  // converted one at a time, so that one the target lacks is replaced too
  // instead of vanishing; the text between them goes through in one run.
  std::size_t total = 0;
  auto convert = [&](const WChar* from, std::size_t units) {
    char* at = out != nullptr && total < room ? out + total : nullptr;
    const std::size_t produced = Run(cd, reinterpret_cast<const char*>(from), units * sizeof(WChar),
                                     at, at != nullptr ? room - total : 0, "?", 1, SkipCharacter);
    total += produced;
    return produced;
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < count;) {
    if (!StartsWithTag(text + i, count - i)) {
      ++i;
      continue;
    }
    if (i > start) convert(text + start, i - start);
    if (convert(text + i, 2) == 0) {
      if (out != nullptr && total < room) out[total] = '?';
      ++total;
    }
    i += 2;
    start = i;
  }
  if (count > start) convert(text + start, count - start);
  converter->Done();
  return total;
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
