// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The system clock as a file time, and the shift by the current zone offset,
// straight from the kernel's file-time services.
#include "osdep/platform/clock.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

std::uint64_t GetSystemTimeAsFileTime() noexcept {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

bool FileTimeToLocalFileTime(std::uint64_t fileTime, std::uint64_t& localFileTime) noexcept {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  if (!::FileTimeToLocalFileTime(&utc, &local)) return false;
  localFileTime = (static_cast<std::uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  return true;
}

}  // namespace tl::kestrel::platform
