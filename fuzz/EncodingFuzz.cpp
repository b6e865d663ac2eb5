// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes and UTF-16 units through the code-page conversions in
// every code page, under an ASCII and a UTF-8 thread locale, and checks the
// result buffers' shape. The sanitizers catch any read or write outside them.
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "osdep/AnsiToWide.h"
#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/OSException.h"

using tl::kestrel::DLLString;
using tl::kestrel::DLLWString;
using tl::kestrel::WChar;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

locale_t Utf8() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* names[] = {"", "US-ASCII", "cp932"};
  const char* name = names[data[0] % 3];
  bool utf8 = (data[0] & 4) != 0;
  locale_t previous = uselocale(utf8 && Utf8() ? Utf8() : LC_GLOBAL_LOCALE);
  const char* first = reinterpret_cast<const char*>(data + 1);
  const char* last = reinterpret_cast<const char*>(data + size);

  try {
    WChar* begin = nullptr;
    WChar* end = nullptr;
    tl::kestrel::osdep::AnsiToWide(first, last, name, begin, end);
    std::unique_ptr<WChar[]> wide(begin);
    Check(end >= begin && *end == WChar());
    Check(static_cast<std::size_t>(end - begin) <= size * 2);

    char* nbegin = nullptr;
    char* nend = nullptr;
    tl::kestrel::osdep::WideToAnsi(begin, end, name, nbegin, nend);
    std::unique_ptr<char[]> narrow(nbegin);
    Check(nend >= nbegin && *nend == '\0');
  } catch (const tl::kestrel::osdep::WinError&) {
    // a converter that refuses is reported, not a fault
  }

  // The same bytes read as UTF-16 units, in the other direction.
  std::size_t units = (size - 1) / sizeof(WChar);
  std::unique_ptr<WChar[]> text(new WChar[units + 1]);
  if (units > 0) std::memcpy(text.get(), data + 1, units * sizeof(WChar));
  text[units] = WChar();
  char* nbegin = nullptr;
  char* nend = nullptr;
  tl::kestrel::osdep::WideToAnsi(text.get(), text.get() + units, name, nbegin, nend);
  std::unique_ptr<char[]> narrow(nbegin);
  Check(nend >= nbegin && *nend == '\0');

  // The string conversion constructors stop at the first terminator.
  DLLString fromWide(text.get());
  Check(fromWide.length() == fromWide.capacity());
  std::string bytes(first, last);
  try {
    DLLWString fromNarrow(bytes.c_str());
    Check(fromNarrow.length() == fromNarrow.capacity());
    Check(fromNarrow.length() <= std::strlen(bytes.c_str()));
  } catch (const tl::kestrel::osdep::WinError&) {
  }
  uselocale(previous);
  return 0;
}
