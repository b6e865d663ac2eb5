// SPDX-License-Identifier: MIT
// POSIX clock and zone offset; only code for POSIX systems belongs here.

#include <time.h>

#include <cstdint>

#include "osdep/platform/clock.h"

namespace tl::kestrel::platform {

namespace {
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kSeconds1601To1970 = 11644473600ull;
constexpr std::uint64_t kFileTimeLimit = std::uint64_t{1} << 63;
}  // namespace

std::uint64_t GetSystemTimeAsFileTime() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) + kSeconds1601To1970) * kTicksPerSecond +
         static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

bool FileTimeToLocalFileTime(std::uint64_t fileTime, std::uint64_t& localFileTime) noexcept {
  if (fileTime >= kFileTimeLimit) return false;
  // The offset in force now, daylight saving included.
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  const std::int64_t offset =
      static_cast<std::int64_t>(local.tm_gmtoff) * static_cast<std::int64_t>(kTicksPerSecond);
  const std::int64_t start = static_cast<std::int64_t>(fileTime);
  if (offset > 0 && start > INT64_MAX - offset) return false;
  if (offset < 0 && start < -offset) return false;
  localFileTime = static_cast<std::uint64_t>(start + offset);
  return true;
}

}  // namespace tl::kestrel::platform
