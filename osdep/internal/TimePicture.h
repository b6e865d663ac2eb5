// SPDX-License-Identifier: MIT
#pragma once

// The locale picture syntax ("h:mm:ss tt", "M/d/yyyy") translated into
// strftime directives, for the system's time and date formats.

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// Translates a picture, narrow text in the system's default code page, into
// strftime directives ("%#I:%M:%S %p"): a run of a picture letter becomes its
// directive (or nothing), quoted text is copied without its quotes, and every
// other character is copied unchanged ('%' as "%%", so that it prints as
// itself). A null picture gives empty text.
KESTREL_API DLLWString TranslateTimePicture(const char* picture);

class LocaleSettings;

// The user's picture of `item` (platform::kLocaleShortDate or
// kLocaleTimeFormat) from `settings`, translated. A failed query throws
// WinError located at `sourceFile` and `line`, the caller's own place.
DLLWString FetchTimePicture(const LocaleSettings& settings, std::uint32_t item,
                            const char* sourceFile, int line);

}  // namespace tl::kestrel::osdep
