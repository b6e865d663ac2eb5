// SPDX-License-Identifier: MIT
#pragma once

// Switches the calling thread (only) to another LC_CTYPE locale for the life
// of the object; the process locale is left alone. The library's code page 0
// and its case folding of names beyond ASCII follow the thread's locale.
//
// Windows: code page 0 is the process's ANSI code page (GetACP), which a
// thread cannot switch. There the object only tells whether code page 0
// already has the named locale's codeset ("C.UTF-8": code page 65001; "C",
// plain ASCII: no ANSI code page is).

#include <locale.h>

#include <cstring>

#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#endif

namespace tl::kestrel::testsupport {

#ifdef _WIN32
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name)
      : m_ok(std::strcmp(name, "C.UTF-8") == 0 && ::GetACP() == CP_UTF8) {}
  bool ok() const { return m_ok; }
  static constexpr bool kSwitchable = false;

 private:
  bool m_ok;
};
#else
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name)
      : m_locale(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
    if (m_locale != static_cast<locale_t>(0)) m_previous = uselocale(m_locale);
  }
  ~ThreadLocale() {
    if (m_locale == static_cast<locale_t>(0)) return;
    uselocale(m_previous);
    freelocale(m_locale);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool ok() const { return m_locale != static_cast<locale_t>(0); }
  static constexpr bool kSwitchable = true;

 private:
  locale_t m_locale;
  locale_t m_previous = static_cast<locale_t>(0);
};
#endif

}  // namespace tl::kestrel::testsupport
