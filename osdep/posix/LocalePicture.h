// SPDX-License-Identifier: MIT
#pragma once

// POSIX systems only: the C library's strftime patterns of a locale rewritten
// in the locale picture syntax.

#include <string>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::platform {

// Rewrites a strftime pattern of the C library's locale data ("%m/%d/%Y",
// "%r") as a picture ("MM/dd/yyyy", "hh:mm:ss tt"): directives with a picture
// counterpart become letter runs, composite directives are expanded (%r from
// the locale's 12-hour format), literal text with letters is quoted, and
// directives without a counterpart are dropped. `amPmPattern` is the
// locale's 12-hour format (null or empty: "%I:%M:%S %p"). Exported in test builds.
KESTREL_TESTING_API std::u16string StrftimeToPicture(const std::u16string& pattern,
                                                     const std::u16string* amPmPattern);

}  // namespace tl::kestrel::platform
