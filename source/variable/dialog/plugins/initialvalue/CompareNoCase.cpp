#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"

#include <mbstring.h>
#include <clocale>

#include "osdep/RegKey.h"
#else
#include <locale.h>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <string_view>
#endif

// The comparison in the user's locale is the one piece of the conversions
// that each platform provides in its own way; the rest of the text forms are
// portable (ValueText.cpp).

namespace tl::variable::dialog::plugins {

#ifdef _WIN32

namespace {

int CompareRanges(const char* a, int na, const char* b, int nb) {
  switch (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, na, b, nb)) {
    case CSTR_LESS_THAN:
      return -1;
    case CSTR_GREATER_THAN:
      return 1;
    default:
      return 0;
  }
}

// Windows 2000 compares whole texts of some code pages wrongly; there the
// texts are compared one multibyte character at a time.
int CompareByCharacter(const char* a, const char* aEnd, const char* b, const char* bEnd) {
  std::setlocale(LC_CTYPE, "");
  while (a < aEnd) {
    if (b >= bEnd) return 1;
    int na = static_cast<int>(_mbsnbcnt(reinterpret_cast<const unsigned char*>(a), 1));
    int nb = static_cast<int>(_mbsnbcnt(reinterpret_cast<const unsigned char*>(b), 1));
    const int order = CompareRanges(a, na, b, nb);
    if (order != 0) return order;
    a += na > 0 ? na : 1;
    b += nb > 0 ? nb : 1;
  }
  return b >= bEnd ? 0 : -1;
}

}  // namespace

int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                  const char* secondEnd) {
  if (kestrel::osdep::IsWindows2000()) {
    return CompareByCharacter(firstBegin, firstEnd, secondBegin, secondEnd);
  }
  return CompareRanges(firstBegin, static_cast<int>(firstEnd - firstBegin), secondBegin,
                       static_cast<int>(secondEnd - secondBegin));
}

#else

namespace {

// The user's locale, taken from the environment once and freed when the
// module is unloaded; the C locale when the environment names none that
// exists. The process locale is never changed.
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

int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                  const char* secondEnd) {
  const locale_t locale = UserLocale();
  if (locale == static_cast<locale_t>(0)) {
    // Without any locale object the bytes are compared as they are.
    const std::string_view a(firstBegin, static_cast<std::size_t>(firstEnd - firstBegin));
    const std::string_view b(secondBegin, static_cast<std::size_t>(secondEnd - secondBegin));
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  const locale_t previous = uselocale(locale);
  std::mbstate_t firstState{};
  std::mbstate_t secondState{};
  int order = 0;
  while (order == 0) {
    const bool firstDone = firstBegin >= firstEnd;
    const bool secondDone = secondBegin >= secondEnd;
    if (firstDone || secondDone) {
      order = firstDone == secondDone ? 0 : (firstDone ? -1 : 1);
      break;
    }
    const std::uint32_t a = NextFolded(&firstBegin, firstEnd, &firstState, locale);
    const std::uint32_t b = NextFolded(&secondBegin, secondEnd, &secondState, locale);
    if (a != b) order = a < b ? -1 : 1;
  }
  uselocale(previous);
  return order;
}

#endif

}  // namespace tl::variable::dialog::plugins
