// POSIX calendar and time formatting; only code for POSIX systems belongs
// here. The file-time calendar is exact integer arithmetic; local time and
// formatting are the C library's (localtime_r, strftime).
#include "osdep/platform/timetext.h"

#include <time.h>

#include <cstring>
#include <memory>
#include <new>

namespace tl::kestrel::platform {

bool FileTimeToSystemTime(std::uint64_t fileTime, SystemTime& fields) noexcept {
  if (fileTime >= (std::uint64_t{1} << 63)) return false;
  const std::uint64_t milliseconds = fileTime / 10000;
  const std::uint64_t seconds = milliseconds / 1000;
  // Below 2^63 ticks there are fewer than 2^24 days: the calendar arithmetic
  // fits unsigned 32-bit numbers, none of them negative.
  const std::uint32_t days1601 = static_cast<std::uint32_t>(seconds / 86400);
  const std::uint32_t secondOfDay =
      static_cast<std::uint32_t>(seconds - std::uint64_t{days1601} * 86400);
  fields.milliseconds = static_cast<std::uint16_t>(milliseconds - seconds * 1000);
  fields.second = static_cast<std::uint16_t>(secondOfDay % 60);
  fields.minute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
  fields.hour = static_cast<std::uint16_t>(secondOfDay / 3600);
  fields.dayOfWeek = static_cast<std::uint16_t>((days1601 + 1) % 7);  // 1601-01-01 was a Monday

  // Days since 0000-03-01 in the proleptic Gregorian calendar, split into
  // 400-year eras; the year starts in March so that the leap day comes last.
  const std::uint32_t z = days1601 + 584694;  // 1601-01-01 is day 584694 after 0000-03-01
  const std::uint32_t era = z / 146097;
  const std::uint32_t dayOfEra = z - era * 146097;
  const std::uint32_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::uint32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::uint32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::uint32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  fields.year = static_cast<std::uint16_t>(year);
  fields.month = static_cast<std::uint16_t>(month);
  fields.day = static_cast<std::uint16_t>(day);
  return true;
}

bool LocalTimeOf32BitCount(std::int32_t seconds, ::tm& fields) noexcept {
  const time_t count = seconds;
  ::tm local{};
  if (localtime_r(&count, &local) == nullptr) return false;
  fields = local;
  return true;
}

std::size_t FormatTime(char* buffer, std::size_t size, const char* pattern,
                       const ::tm& fields) noexcept {
  // glibc spells "no leading zeros" as "%-"; its own "%#" changes case.
  const std::size_t length = std::strlen(pattern);
  if (std::memchr(pattern, '#', length) == nullptr) return strftime(buffer, size, pattern, &fields);
  // The same length: each "%#" becomes "%-", and "%%" is kept as it is.
  char small[1024];
  std::unique_ptr<char[]> large;
  char* translated = small;
  if (length >= sizeof small) {
    large.reset(new (std::nothrow) char[length + 1]);
    if (!large) return 0;
    translated = large.get();
  }
  for (std::size_t i = 0; i <= length; ++i) {
    translated[i] = pattern[i];
    if (pattern[i] != '%' || i + 1 >= length) continue;
    if (pattern[i + 1] == '#') {
      translated[++i] = '-';
    } else if (pattern[i + 1] == '%') {
      translated[i + 1] = '%';
      ++i;
    }
  }
  return strftime(buffer, size, translated, &fields);
}

}  // namespace tl::kestrel::platform
