// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "osdep/OSException.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// The user's short-date picture, translated into strftime directives. A failed
/// locale query throws WinError.
KESTREL_API DLLWString GetSystemDateFormat();

}  // namespace tl::kestrel::osdep
