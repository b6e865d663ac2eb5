// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// Calendar fields from the kernel's file-time conversion; local time and
// formatting from the C runtime, whose strftime reads "%#" itself.
#include "osdep/platform/timetext.h"

#include <time.h>

#include <cstring>
#include <string>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

bool FileTimeToSystemTime(std::uint64_t fileTime, SystemTime& fields) noexcept {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(fileTime);
  ft.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!::FileTimeToSystemTime(&ft, &st)) return false;
  fields.year = st.wYear;
  fields.month = st.wMonth;
  fields.dayOfWeek = st.wDayOfWeek;
  fields.day = st.wDay;
  fields.hour = st.wHour;
  fields.minute = st.wMinute;
  fields.second = st.wSecond;
  fields.milliseconds = st.wMilliseconds;
  return true;
}

bool LocalTimeOf32BitCount(std::int32_t seconds, ::tm& fields) noexcept {
  // The runtime's shared buffer; the caller holds the time lock.
  // The 32-bit form by name: time_t is 64 bits in some Windows toolchains.
  const __time32_t count = seconds;
  const ::tm* local = _localtime32(&count);
  if (local == nullptr) return false;
  fields = *local;
  return true;
}

std::size_t FormatTime(char* buffer, std::size_t size, const char* pattern,
                       const ::tm& fields) noexcept {
  // The runtime treats a directive it does not know as a fatal parameter
  // error, so such a "%" is passed on as a literal "%%" instead.
  std::string checked;
  try {
    for (const char* p = pattern; *p != '\0'; ++p) {
      if (*p != '%') {
        checked += *p;
        continue;
      }
      const char* letter = p[1] == '#' ? p + 2 : p + 1;
      if (*letter != '\0' && std::strchr("aAbBcdHIjmMpSUwWxXyYzZ%", *letter) != nullptr) {
        checked.append(p, letter + 1);
        p = letter;
      } else {
        checked += "%%";
      }
    }
  } catch (...) {
    return 0;
  }
  if (checked.empty()) return 0;
  return strftime(buffer, size, checked.c_str(), &fields);
}

}  // namespace tl::kestrel::platform
