// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// Converts the narrow bytes [first, last) from the code page named by `locale`
/// into UTF-16. The result is a new[] buffer: [begin, end) with a NUL at end;
/// the caller releases it with delete[]. Throws InvalidLocale for an unknown
/// name (even for empty input) and WinError when the converter refuses.
KESTREL_API void AnsiToWide(const char* first, const char* last, const char* locale, WChar*& begin,
                            WChar*& end);

/// Converts the UTF-16 units [first, last) into the code page named by
/// `locale`; characters the code page lacks become its default character.
/// Reports no conversion failure. Same buffer contract as AnsiToWide.
KESTREL_API void WideToAnsi(const WChar* first, const WChar* last, const char* locale, char*& begin,
                            char*& end);

/// The same two conversions handing the buffer back through pointers:
/// AnsiToWide(first, last, "", &begin, &end). A null pointer throws
/// InvalidArgument before anything is converted.
inline void AnsiToWide(const char* first, const char* last, const char* locale, WChar** begin,
                       WChar** end) {
  if (begin == nullptr || end == nullptr) throw exception::InvalidArgument();
  AnsiToWide(first, last, locale, *begin, *end);
}
inline void WideToAnsi(const WChar* first, const WChar* last, const char* locale, char** begin,
                       char** end) {
  if (begin == nullptr || end == nullptr) throw exception::InvalidArgument();
  WideToAnsi(first, last, locale, *begin, *end);
}

}  // namespace tl::kestrel::osdep
