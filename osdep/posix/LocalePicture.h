#pragma once

// POSIX systems only: the user's locale settings in the locale's picture
// syntax, taken from the settings store or the C library's locale.

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::platform {

// Rewrites a strftime pattern of the C library's locale data ("%m/%d/%Y",
// "%r") as a picture ("MM/dd/yyyy", "hh:mm:ss tt"): directives with a picture
// counterpart become letter runs, composite directives are expanded (%r from
// the locale's 12-hour format), literal text with letters is quoted, and
// directives without a counterpart are dropped. `amPmPattern` is the
// locale's 12-hour format (null: "%I:%M:%S %p"). Exported in test builds.
KESTREL_TESTING_API DLLString StrftimeToPicture(const char* pattern, const char* amPmPattern);

// The user's locale settings changed (the store was edited or moved, or the
// locale variables were set): the next locale query reads them again.
KESTREL_TESTING_API void ForgetUserLocaleInfo() noexcept;

}  // namespace tl::kestrel::platform
