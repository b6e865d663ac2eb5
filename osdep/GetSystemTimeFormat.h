// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

class LocaleSettings;

/// The user's time picture, translated into strftime directives. A failed
/// locale query throws WinError.
KESTREL_API DLLWString GetSystemTimeFormat();

/// The same from a reading of the settings that the caller holds (internal).
DLLWString GetSystemTimeFormat(const LocaleSettings& settings);

}  // namespace tl::kestrel::osdep
