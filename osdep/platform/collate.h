// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// Comparison of narrow texts in the user's locale, ignoring letter case.
namespace tl::kestrel::platform {

// Returns -1, 0 or 1 as the `firstCount` bytes at `first` sort before, equal
// to or after the `secondCount` bytes at `second`, ignoring letter case, in
// the user's default locale. With `byCharacter` the texts are compared one
// multibyte character at a time (the way Windows 5.0 needs, which compares
// whole texts of some code pages wrongly); a platform whose comparison is
// always by character ignores the flag.
int CompareUserTextNoCase(const char* first, std::size_t firstCount, const char* second,
                          std::size_t secondCount, bool byCharacter) noexcept;

}  // namespace tl::kestrel::platform
