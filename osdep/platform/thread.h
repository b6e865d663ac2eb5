// SPDX-License-Identifier: MIT
#pragma once

// Platform seam: one worker thread that the caller waits for
// (_beginthreadex, WaitForSingleObject without a time limit, GetExitCodeThread).

#include <cstdint>

namespace tl::kestrel::osdep::platform {

using ThreadProc = std::uint32_t (*)(void* argument);

// Runs `proc(argument)` on a new thread with the default stack size and
// blocks until it returns; stores its result in `exitCode`. False when no
// thread could be started: `proc` then does not run and `exitCode` is untouched.
bool RunThreadAndWait(ThreadProc proc, void* argument, std::uint32_t& exitCode) noexcept;

}  // namespace tl::kestrel::osdep::platform
