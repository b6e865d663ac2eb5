// SPDX-License-Identifier: MIT
#pragma once

// The system clock and the zone offset: one implementation per platform.

#include <cstdint>

namespace tl::kestrel::platform {

// The current UTC time as a Windows file time: 100-ns ticks since
// 1601-01-01 00:00:00 UTC.
std::uint64_t GetSystemTimeAsFileTime() noexcept;

// Shifts a file time by the offset from UTC in force now (daylight saving
// included). Returns false when the shifted time leaves the file-time range.
bool FileTimeToLocalFileTime(std::uint64_t fileTime, std::uint64_t& localFileTime) noexcept;

}  // namespace tl::kestrel::platform
