// SPDX-License-Identifier: MIT
#pragma once

// POSIX systems only: text in a codeset named as the C library names it (the
// CODESET of a locale), converted by the code-page converter's iconv.

#include <cstddef>

#include "osdep/WChar.h"

namespace tl::kestrel::platform {

// Converts the `count` bytes at `text`, in `codeset`, into UTF-16 at `out`
// with room for `room` units, as NarrowToWide does for a code page: bytes
// invalid in the codeset become U+FFFD; returns the units the whole text
// needs, or 0 for a non-empty text when the codeset cannot be opened (last
// error 87).
std::size_t CodesetToWide(const char* codeset, const char* text, std::size_t count, WChar* out,
                          std::size_t room) noexcept;

}  // namespace tl::kestrel::platform
