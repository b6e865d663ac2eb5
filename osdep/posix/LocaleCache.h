// SPDX-License-Identifier: MIT
#pragma once

// POSIX systems only: the user's locale values, kept for as long as the
// environment that names the user's locale stays the same. Opening a locale
// costs far more than formatting a time, and the values change only with
// those variables.

#include <string>

namespace tl::kestrel::platform {

// The user's locale values as UTF-16 text in the picture syntax.
struct LocaleTexts {
  std::u16string shortDate;
  std::u16string timeFormat;
  std::u16string decimal;
};

// The value `item` for the current locale variables (LC_ALL, LC_*, LANG and
// LOCPATH): the one kept from the last call with the same variables, else
// `read()`'s, whose values are then kept. `read` may throw; nothing is kept
// then.
std::u16string CachedLocaleText(std::u16string LocaleTexts::*item, LocaleTexts (*read)());

}  // namespace tl::kestrel::platform
