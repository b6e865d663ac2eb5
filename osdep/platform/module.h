// SPDX-License-Identifier: MIT
#pragma once

// Platform seam: the file name of the process's main executable
// (GetModuleFileNameW for the process itself, not for this library).

#include <cstdint>

namespace tl::kestrel::osdep::platform {

// Bytes that hold the longest path the platform can give, terminator
// included: PATH_MAX on Linux; on Windows 32767 wide units, each up to three
// bytes in the narrow code page.
#ifdef _WIN32
constexpr std::uint32_t kProcessFileNameSize = 3 * 32767 + 1;
#else
constexpr std::uint32_t kProcessFileNameSize = 4096 + 1;
#endif

// Writes the full path into `buffer` of `size` bytes (size >= 1), cut to fit
// and always terminated; returns the length written, 0 when none can be had.
// On Windows the name is asked for wide and converted to the narrow code
// page; `exact` is then false when the code page lacks one of its characters
// (it shows as '?', never as a look-alike). On Linux the path's bytes are
// the name and `exact` is always true.
std::uint32_t GetProcessFileName(char* buffer, std::uint32_t size, bool& exact) noexcept;

}  // namespace tl::kestrel::osdep::platform
