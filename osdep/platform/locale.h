// SPDX-License-Identifier: MIT
#pragma once

// The user's locale settings, as the system's locale-information call gives
// them: one implementation per platform.

#include <cstdint>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::platform {

constexpr std::uint32_t kLocaleDecimal = 0x0E;       // LOCALE_SDECIMAL
constexpr std::uint32_t kLocaleShortDate = 0x1F;     // LOCALE_SSHORTDATE
constexpr std::uint32_t kLocaleTimeFormat = 0x1003;  // LOCALE_STIMEFORMAT

// Copies the user's locale value of `item` (narrow text in the system's
// default code page, in the locale's picture syntax) with its terminator into
// `buffer`, which holds `size` bytes, and returns the bytes written including
// the terminator. Returns 0 and sets the last error when the item is unknown
// (1004) or the value does not fit (122); `buffer` is never written past
// `size`. Read afresh at each call.
int GetUserLocaleInfo(std::uint32_t item, char* buffer, int size) noexcept;

// Whether GetUserLocaleInfo already gives the user's own values under
// HKEY_CURRENT_USER\Control Panel\International (the system keeps them
// itself), or only the locale's, leaving those settings to the caller.
bool LocaleInfoAppliesUserSettings() noexcept;

}  // namespace tl::kestrel::platform
