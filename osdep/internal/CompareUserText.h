// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// -1, 0 or 1 as the narrow text [firstBegin, firstEnd) sorts before, equal to
// or after [secondBegin, secondEnd), ignoring letter case, in the user's
// default locale. On Windows 5.0 the texts are compared one multibyte
// character at a time, and the C runtime's character-type locale becomes the
// user's (process-wide state); elsewhere nothing global changes.
KESTREL_API int CompareUserTextNoCase(const char* firstBegin, const char* firstEnd,
                                      const char* secondBegin, const char* secondEnd);

}  // namespace tl::kestrel::osdep
