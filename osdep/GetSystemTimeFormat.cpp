// SPDX-License-Identifier: MIT
#include "osdep/GetSystemTimeFormat.h"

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

DLLWString GetSystemTimeFormat(const LocaleSettings& settings) {
  char picture[512];
  if (settings.Get(platform::kLocaleTimeFormat, picture, sizeof picture) <= 0) {
    throw exception::WithLocation(WinError(), "osdep\\GetSystemTimeFormat", site::kLocaleQuery);
  }
  picture[sizeof picture - 1] = '\0';
  return TranslateTimePicture(picture);
}

DLLWString GetSystemTimeFormat() { return GetSystemTimeFormat(LocaleSettings()); }

}  // namespace tl::kestrel::osdep
