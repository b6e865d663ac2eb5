// SPDX-License-Identifier: MIT
#include "osdep/GetSystemDateFormat.h"

#include "osdep/Exception.h"
#include "osdep/OSException.h"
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

DLLWString GetSystemDateFormat(const LocaleSettings& settings) {
  char picture[512];
  if (settings.Get(platform::kLocaleShortDate, picture, sizeof picture) <= 0) {
    throw exception::WithLocation(WinError(), "osdep\\GetSystemDateFormat", site::kLocaleQuery);
  }
  picture[sizeof picture - 1] = '\0';
  return TranslateTimePicture(picture);
}

DLLWString GetSystemDateFormat() { return GetSystemDateFormat(LocaleSettings()); }

}  // namespace tl::kestrel::osdep
