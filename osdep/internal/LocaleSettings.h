// SPDX-License-Identifier: MIT
#pragma once

// The user's locale values that time text uses (the short-date and time
// pictures, the decimal separator). The user's own settings under
// HKEY_CURRENT_USER\Control Panel\International ("sShortDate",
// "sTimeFormat", "sDecimal"), where Windows keeps them, come first; otherwise
// the locale's own value. Nothing is kept between readings, so an edit takes
// effect at the next one. Internal to the library.

#include <cstdint>

namespace tl::kestrel::osdep {

class LocaleSettings {
 public:
  // One reading of the settings: the user's key is opened here, once, unless
  // the system's locale call applies the user's settings itself.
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

 private:
  void* m_key = nullptr;  // the user's key, when it is open
};

}  // namespace tl::kestrel::osdep
