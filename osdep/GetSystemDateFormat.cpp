// SPDX-License-Identifier: MIT
#include "osdep/GetSystemDateFormat.h"

#include "osdep/internal/LocaleSettings.h"
#include "osdep/internal/TimePicture.h"
#include "osdep/platform/locale.h"

namespace tl::kestrel::osdep {

namespace {

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kLocaleQuery = 47;
}  // namespace site

}  // namespace

PictureText GetSystemDateFormat(const LocaleSettings& settings) {
  return FetchTimePicture(settings, platform::kLocaleShortDate, "osdep\\GetSystemDateFormat",
                          site::kLocaleQuery);
}

DLLWString GetSystemDateFormat() { return ToDLLWString(GetSystemDateFormat(LocaleSettings())); }

}  // namespace tl::kestrel::osdep
