// SPDX-License-Identifier: MIT
#pragma once

// Calendar conversions and the C library's time formatting: one
// implementation per platform.

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace tl::kestrel::platform {

// The calendar fields of a file time, as the system's SYSTEMTIME holds them.
struct SystemTime {
  std::uint16_t year;
  std::uint16_t month;      // 1 to 12
  std::uint16_t dayOfWeek;  // 0 = Sunday
  std::uint16_t day;        // 1 to 31
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t milliseconds;
};

// The UTC calendar fields of a file time (100-ns ticks since 1601-01-01
// 00:00:00 UTC). False for a file time of 2^63 or more.
bool FileTimeToSystemTime(std::uint64_t fileTime, SystemTime& fields) noexcept;

// The C library's local time of a 32-bit count of seconds since 1970. False
// when the C library yields nothing. The caller holds the time lock.
bool LocalTimeOf32BitCount(std::int32_t seconds, ::tm& fields) noexcept;

// The C library's strftime of `pattern` into `buffer` (`size` bytes, at
// least 1), read as the Windows C runtime reads it: the directives
// a A b B c d H I j m M p S U w W x X y Y z Z and %, each optionally after "#"
// (a number without leading zeros; %#c and %#x the long date forms); any
// other "%" is printed as it stands. Returns the length written, or 0 when
// the text does not fit.
std::size_t FormatTime(char* buffer, std::size_t size, const char* pattern,
                       const ::tm& fields) noexcept;

}  // namespace tl::kestrel::platform
