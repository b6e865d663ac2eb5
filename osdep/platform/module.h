// SPDX-License-Identifier: MIT
#pragma once

// Platform seam: the file name of the process's main executable
// (GetModuleFileNameA for the process itself, not for this library).

#include <cstdint>

namespace tl::kestrel::osdep::platform {

// Writes the full path into `buffer` of `size` bytes (size >= 1), cut to fit
// and always terminated; returns the length written, 0 when none can be had.
std::uint32_t GetProcessFileName(char* buffer, std::uint32_t size) noexcept;

}  // namespace tl::kestrel::osdep::platform
