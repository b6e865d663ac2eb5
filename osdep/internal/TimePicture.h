// SPDX-License-Identifier: MIT
#pragma once

// The locale picture syntax ("h:mm:ss tt", "M/d/yyyy") translated into
// strftime directives, for the system's time and date formats.

#include <cstdint>
#include <string>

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
using PictureText = std::basic_string<WChar>;

inline DLLWString ToDLLWString(const PictureText& picture) {
  return DLLWString(picture.data(), picture.data() + picture.size());
}

// The user's picture of `item` (platform::kLocaleShortDate or
// kLocaleTimeFormat) from `settings`, translated. A failed query throws
// WinError located at `sourceFile` and `line`, the caller's own place.
PictureText FetchTimePicture(const LocaleSettings& settings, std::uint32_t item,
                             const char* sourceFile, int line);

// GetSystemDateFormat and GetSystemTimeFormat from a reading of the settings
// that the caller holds.
PictureText GetSystemDateFormat(const LocaleSettings& settings);
PictureText GetSystemTimeFormat(const LocaleSettings& settings);

}  // namespace tl::kestrel::osdep
