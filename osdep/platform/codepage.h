// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "osdep/WChar.h"

// The system's code-page converter. Code page 0 is the system's default
// narrow code page, 20127 US-ASCII, 932 the Japanese Windows code page.
// Bytes invalid in the source become U+FFFD; characters the target lacks
// become '?'; NULs convert like any other character.
namespace tl::kestrel::platform {

// Converts the `count` bytes at `text` into UTF-16 at `out`, which has room
// for `room` units (`out` may be null when `room` is 0). Returns the number of
// units the whole text needs; when that exceeds `room`, `out` holds only part
// of it and the caller calls again with more room. Returns 0 for a non-empty
// text when the converter refuses, with the reason as the last error.
std::size_t NarrowToWide(std::uint32_t codePage, const char* text, std::size_t count, WChar* out,
                         std::size_t room) noexcept;

// The other direction, with the same contract, counted in bytes of output.
std::size_t WideToNarrow(std::uint32_t codePage, const WChar* text, std::size_t count, char* out,
                         std::size_t room) noexcept;

}  // namespace tl::kestrel::platform
