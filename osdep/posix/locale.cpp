// SPDX-License-Identifier: MIT
// POSIX systems only: the locale information call. Values come from the
// user's locale (the LC_* and LANG variables, read with newlocale and
// nl_langinfo_l; the process locale is never changed, and the values are kept
// while those variables stay the same): the locale's text is decoded in the
// locale's own codeset, its strftime patterns are rewritten in the picture
// syntax, and the result is encoded in code page 0 at each call, where a
// character that code page lacks becomes one '?'.
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <new>
#include <string>

#include "osdep/platform/codepage.h"
#include "osdep/platform/error.h"
#include "osdep/platform/locale.h"
#include "osdep/posix/Codeset.h"
#include "osdep/posix/LocaleCache.h"
#include "osdep/posix/LocalePicture.h"

namespace tl::kestrel::platform {

namespace {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidFlags = 1004;

bool IsAscii(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// The locale's text as UTF-16; ASCII, which every locale codeset shares, is
// taken unit by unit.
std::u16string Decode(const char* text, const char* codeset) {
  const std::size_t count = std::strlen(text);
  if (IsAscii(text, count)) return std::u16string(text, text + count);
  std::u16string wide(CodesetToWide(codeset, text, count, nullptr, 0), u'\0');
  if (wide.empty()) return std::u16string(count, u'\uFFFD');  // the codeset cannot be opened
  wide.resize(CodesetToWide(codeset, text, count, wide.data(), wide.size()));
  return wide;
}

// UTF-16 text in code page 0.
std::string Encode(const std::u16string& wide) {
  bool ascii = true;
  for (char16_t c : wide) ascii = ascii && c < 0x80;
  if (ascii) return std::string(wide.begin(), wide.end());
  std::string narrow(WideToNarrow(0, wide.data(), wide.size(), nullptr, 0), '\0');
  narrow.resize(WideToNarrow(0, wide.data(), wide.size(), narrow.data(), narrow.size()));
  return narrow;
}

class UserLocale {
 public:
  UserLocale() : m_locale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0))) {
    if (m_locale == static_cast<locale_t>(0)) {
      m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
  }
  ~UserLocale() {
    if (m_locale != static_cast<locale_t>(0)) freelocale(m_locale);
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  bool ok() const { return m_locale != static_cast<locale_t>(0); }
  std::u16string Text(nl_item item) const {
    return Decode(nl_langinfo_l(item, m_locale), nl_langinfo_l(CODESET, m_locale));
  }

 private:
  locale_t m_locale;
};

// The values of the user's locale, or of the C locale when the user's cannot
// be opened.
LocaleTexts ReadLocaleTexts() {
  const UserLocale locale;
  if (!locale.ok()) throw std::bad_alloc();
  const std::u16string amPm = locale.Text(T_FMT_AMPM);
  LocaleTexts texts;
  texts.shortDate = StrftimeToPicture(locale.Text(D_FMT), &amPm);
  texts.timeFormat = StrftimeToPicture(locale.Text(T_FMT), &amPm);
  texts.decimal = locale.Text(RADIXCHAR);
  return texts;
}

}  // namespace

bool LocaleInfoAppliesUserSettings() noexcept { return false; }

int GetUserLocaleInfo(std::uint32_t item, char* buffer, int size) noexcept {
  if (item != kLocaleTimeFormat && item != kLocaleShortDate && item != kLocaleDecimal) {
    SetLastErrorCode(kErrorInvalidFlags);
    return 0;
  }
  try {
    std::u16string LocaleTexts::*which = item == kLocaleShortDate    ? &LocaleTexts::shortDate
                                         : item == kLocaleTimeFormat ? &LocaleTexts::timeFormat
                                                                     : &LocaleTexts::decimal;
    const std::string text = Encode(CachedLocaleText(which, ReadLocaleTexts));
    if (size <= 0 || text.size() >= static_cast<std::size_t>(size)) {
      SetLastErrorCode(kErrorInsufficientBuffer);
      return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
  } catch (...) {
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }
}

}  // namespace tl::kestrel::platform
