// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The user's locale values straight from the system, which keeps the user's
// own settings (Control Panel\International) itself.
#include "osdep/platform/locale.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

int GetUserLocaleInfo(std::uint32_t item, char* buffer, int size) noexcept {
  return ::GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, size);
}

bool LocaleInfoAppliesUserSettings() noexcept { return true; }

}  // namespace tl::kestrel::platform
