// SPDX-License-Identifier: MIT
#include "osdep/GetSystemTimeFormat.h"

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

PictureText GetSystemTimeFormat(const LocaleSettings& settings) {
  return FetchTimePicture(settings, platform::kLocaleTimeFormat, "osdep\\GetSystemTimeFormat",
                          site::kLocaleQuery);
}

DLLWString GetSystemTimeFormat() { return ToDLLWString(GetSystemTimeFormat(LocaleSettings())); }

}  // namespace tl::kestrel::osdep
