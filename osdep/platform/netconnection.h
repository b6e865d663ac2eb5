// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/WChar.h"

// Calling the network provider's connection cancelling, WNetCancelConnection2W
// and WNetCancelConnection2A, at an address looked up in mpr.dll at run time,
// with the system's calling convention.
namespace tl::kestrel::platform {

// Calls the wide entry point at `entry` with the share `name`, `flags` and
// `force`; returns its result.
std::uint32_t CallCancelConnectionWide(void* entry, const WChar* name, std::uint32_t flags,
                                       int force) noexcept;
// The same for the narrow entry point.
std::uint32_t CallCancelConnectionNarrow(void* entry, const char* name, std::uint32_t flags,
                                         int force) noexcept;

}  // namespace tl::kestrel::platform
