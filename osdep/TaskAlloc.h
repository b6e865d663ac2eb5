// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/kestrel_export.h"

namespace tl::kestrel {

// The module-safe allocator: every block handed between modules comes from
// here and goes back here, whichever module frees it.

/// Returns a new block of `size` bytes; throws std::bad_alloc ("bad allocation")
/// when the allocator has none.
KESTREL_API void* TaskAlloc(std::size_t size);

/// Resizes `block` to `size` bytes and returns it (possibly moved). Throws
/// std::bad_alloc when the allocator refuses and `size` is above 0; with size 0
/// returns whatever the allocator returns.
KESTREL_API void* TaskRealloc(void* block, std::size_t size);

/// Frees `block`; does nothing for null.
KESTREL_API void TaskFree(void* block) noexcept;

/// The allocator's raw reallocation: null on refusal, never throws. The string
/// growth rule tries a generous size with this first.
KESTREL_API void* TaskReallocNoThrow(void* block, std::size_t size) noexcept;

/// The "bad allocation" failure every allocation of the library raises.
[[noreturn]] KESTREL_API void ThrowBadAlloc();

}  // namespace tl::kestrel
