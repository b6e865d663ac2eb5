// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The comparison in the user's locale is the system's: CompareStringA with
// LOCALE_USER_DEFAULT and NORM_IGNORECASE, over whole texts or, where asked,
// one multibyte character of each text at a time.
#include "osdep/platform/collate.h"

#include <mbstring.h>

#include <climits>
#include <clocale>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

namespace {

int ToLength(std::size_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

int CompareRanges(const char* a, int na, const char* b, int nb) {
  switch (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, na, b, nb)) {
    case CSTR_LESS_THAN:
      return -1;
    case CSTR_GREATER_THAN:
      return 1;
    default:
      return 0;
  }
}

// The character-type locale of the C runtime becomes the user's, so that
// _mbsnbcnt measures the characters of the user's code page.
int CompareByCharacter(const char* a, const char* aEnd, const char* b, const char* bEnd) {
  std::setlocale(LC_CTYPE, "");
  while (a < aEnd) {
    if (b >= bEnd) return 1;
    int na = static_cast<int>(_mbsnbcnt(reinterpret_cast<const unsigned char*>(a), 1));
    int nb = static_cast<int>(_mbsnbcnt(reinterpret_cast<const unsigned char*>(b), 1));
    const int order = CompareRanges(a, na, b, nb);
    if (order != 0) return order;
    a += na > 0 ? na : 1;
    b += nb > 0 ? nb : 1;
  }
  return b >= bEnd ? 0 : -1;
}

}  // namespace

int CompareUserTextNoCase(const char* first, std::size_t firstCount, const char* second,
                          std::size_t secondCount, bool byCharacter) noexcept {
  if (byCharacter) {
    return CompareByCharacter(first, first + firstCount, second, second + secondCount);
  }
  return CompareRanges(first, ToLength(firstCount), second, ToLength(secondCount));
}

}  // namespace tl::kestrel::platform
