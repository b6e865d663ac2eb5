// SPDX-License-Identifier: MIT
#pragma once

// The user's locale values that time text uses (the short-date and time
// pictures, the decimal separator). The user's own settings under
// HKEY_CURRENT_USER\Control Panel\International ("sShortDate",
// "sTimeFormat", "sDecimal"), where Windows keeps them, come first; otherwise
// the locale's own value. Each thread keeps the user's values of its last
// reading while the store's stamp of the user's settings says that they are
// unchanged, so an edit takes effect at the next reading. Internal to the
// library.

#include <cstdint>

namespace tl::kestrel::osdep {

class LocaleSettings {
 public:
  // One reading of the settings: the user's values are read here, once (or
  // kept from the last reading while unchanged), unless the system's locale
  // call applies the user's settings itself.
  LocaleSettings() noexcept;
  ~LocaleSettings();
  LocaleSettings(const LocaleSettings&) = delete;
  LocaleSettings& operator=(const LocaleSettings&) = delete;

  // As the system's locale call: copies the value of `item` (a
  // platform::kLocale... code) with its terminator into `buffer` of `size`
  // bytes, in the system's default code page and the picture syntax, and
  // returns the bytes written; 0 with the last error set when the item is
  // unknown (1004) or the value does not fit (122).
  int Get(std::uint32_t item, char* buffer, int size) const noexcept;

  // The user's values of one reading (LocaleSettings.cpp).
  struct UserValues;

 private:
  const UserValues* m_values = nullptr;  // the user's values, when read
};

}  // namespace tl::kestrel::osdep
