// SPDX-License-Identifier: MIT
#pragma once

// Platform seam: the modal message box of the release assertions.

#include <cstdint>

namespace tl::kestrel::osdep::platform {

// Shows `text` with `caption` and the icon and buttons of `flags` (MessageBoxA
// flags), blocking until the user closes it; returns the button pressed (1
// for OK). Where no box can be shown, or no one could see it (no display, a
// display that cannot be opened, Qt's offscreen or minimal platform), the
// text goes to standard error and the call returns at once with 1.
std::int32_t ShowMessageBox(void* owner, const char* text, const char* caption,
                            std::uint32_t flags);

}  // namespace tl::kestrel::osdep::platform
