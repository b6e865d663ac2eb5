// SPDX-License-Identifier: MIT
// POSIX stand-in for the comparison in the user's locale: each text is
// decoded with the user's locale (newlocale of the environment's settings,
// taken once), each character's case is folded, and the characters are
// compared in order. The process locale is never changed.
#include "osdep/platform/collate.h"

#include <locale.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace tl::kestrel::platform {

namespace {

// The user's locale, taken from the environment once and freed when the
// library is unloaded; the C locale when the environment names none that
// exists.
class UserLocaleHolder {
 public:
  UserLocaleHolder() {
    m_locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (m_locale == static_cast<locale_t>(0)) {
      m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
  }
  ~UserLocaleHolder() {
    if (m_locale != static_cast<locale_t>(0)) freelocale(m_locale);
  }
  UserLocaleHolder(const UserLocaleHolder&) = delete;
  UserLocaleHolder& operator=(const UserLocaleHolder&) = delete;
  locale_t get() const { return m_locale; }

 private:
  locale_t m_locale;
};

locale_t UserLocale() {
  static const UserLocaleHolder holder;
  return holder.get();
}

// Decodes the character at `*text` in the thread's current locale, moves
// `*text` past it and returns it with its case folded. A byte that starts no
// valid character stands for itself, above every Unicode character.
std::uint32_t NextFolded(const char** text, const char* end, std::mbstate_t* state,
                         locale_t locale) {
  wchar_t unit = 0;
  const std::size_t used = std::mbrtowc(&unit, *text, static_cast<std::size_t>(end - *text), state);
  if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
    *state = std::mbstate_t{};
    const auto byte = static_cast<unsigned char>(**text);
    ++*text;
    return 0x110000u + byte;
  }
  *text += used == 0 ? 1 : used;  // an embedded NUL is one character
  return static_cast<std::uint32_t>(
      towlower_l(towupper_l(static_cast<wint_t>(unit), locale), locale));
}

}  // namespace

int CompareUserTextNoCase(const char* first, std::size_t firstCount, const char* second,
                          std::size_t secondCount, bool /*byCharacter*/) noexcept {
  const locale_t locale = UserLocale();
  if (locale == static_cast<locale_t>(0)) {
    // Without any locale object the bytes are compared as they are.
    const int order =
        std::string_view(first, firstCount).compare(std::string_view(second, secondCount));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  const char* const firstEnd = first + firstCount;
  const char* const secondEnd = second + secondCount;
  const locale_t previous = uselocale(locale);
  std::mbstate_t firstState{};
  std::mbstate_t secondState{};
  int order = 0;
  while (order == 0) {
    const bool firstDone = first >= firstEnd;
    const bool secondDone = second >= secondEnd;
    if (firstDone || secondDone) {
      order = firstDone == secondDone ? 0 : (firstDone ? -1 : 1);
      break;
    }
    const std::uint32_t a = NextFolded(&first, firstEnd, &firstState, locale);
    const std::uint32_t b = NextFolded(&second, secondEnd, &secondState, locale);
    if (a != b) order = a < b ? -1 : 1;
  }
  uselocale(previous);
  return order;
}

}  // namespace tl::kestrel::platform
