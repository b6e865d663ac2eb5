// SPDX-License-Identifier: MIT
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

namespace {

// The Windows C runtime's strftime directives and what each is in glibc's
// terms. "#" asks for a number without leading zeros (glibc's "-"), is
// ignored before a name, a marker, a zone or "%", and turns %c and %x into
// the long date forms (the C locale's "dddd, MMMM dd, yyyy"). %z is the zone
// name there, as %Z. A "%" before anything else (glibc's own directives,
// flags and widths, the end of the pattern) is printed as it stands, as the
// Windows side does.
const char* DirectiveFor(char letter, bool alternate) noexcept {
  switch (letter) {
    case 'a':
      return "%a";
    case 'A':
      return "%A";
    case 'b':
      return "%b";
    case 'B':
      return "%B";
    case 'p':
      return "%p";
    case 'X':
      return "%X";
    case 'Z':
    case 'z':
      return "%Z";
    case '%':
      return "%%";
    case 'c':
      return alternate ? "%A, %B %d, %Y %X" : "%x %X";
    case 'x':
      return alternate ? "%A, %B %d, %Y" : "%x";
    case 'd':
      return alternate ? "%-d" : "%d";
    case 'H':
      return alternate ? "%-H" : "%H";
    case 'I':
      return alternate ? "%-I" : "%I";
    case 'j':
      return alternate ? "%-j" : "%j";
    case 'm':
      return alternate ? "%-m" : "%m";
    case 'M':
      return alternate ? "%-M" : "%M";
    case 'S':
      return alternate ? "%-S" : "%S";
    case 'U':
      return alternate ? "%-U" : "%U";
    case 'w':
      return alternate ? "%-w" : "%w";
    case 'W':
      return alternate ? "%-W" : "%W";
    case 'y':
      return alternate ? "%-y" : "%y";
    case 'Y':
      return alternate ? "%-Y" : "%Y";
    default:
      return nullptr;
  }
}

// Writes the glibc form of a Windows pattern into `out` of `size` bytes, as
// far as it fits with its terminator, and returns its length.
std::size_t ToGlibcPattern(const char* pattern, char* out, std::size_t size) noexcept {
  std::size_t n = 0;
  auto put = [&](const char* text, std::size_t length) {
    if (n + length < size) std::memcpy(out + n, text, length);
    n += length;
  };
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      put(p, 1);
      continue;
    }
    const bool alternate = p[1] == '#';
    const char* letter = alternate ? p + 2 : p + 1;
    const char* directive = *letter != '\0' ? DirectiveFor(*letter, alternate) : nullptr;
    if (directive == nullptr) {
      put("%%", 2);  // printed as it stands; what follows is read as text
      continue;
    }
    put(directive, std::strlen(directive));
    p = letter;
  }
  return n;
}

}  // namespace

std::size_t FormatTime(char* buffer, std::size_t size, const char* pattern,
                       const ::tm& fields) noexcept {
  char small[1024];
  std::unique_ptr<char[]> large;
  char* translated = small;
  const std::size_t length = ToGlibcPattern(pattern, small, sizeof small);
  if (length >= sizeof small) {  // written again whole into a buffer of its size
    large.reset(new (std::nothrow) char[length + 1]);
    if (!large) return 0;
    translated = large.get();
    ToGlibcPattern(pattern, translated, length + 1);
  }
  translated[length] = '\0';
  return strftime(buffer, size, translated, &fields);
}

}  // namespace tl::kestrel::platform
