// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::testing {

// Test seam of the module-safe allocator. Counting from the next call of
// TaskAlloc, TaskRealloc or TaskReallocNoThrow (resizes to 0 bytes, which
// free, do not count) as 1, the `n`-th and the
// `count` - 1 calls after it are refused as if the allocator had no memory.
// FailAllocation(0) disarms the seam. While disarmed, the allocator pays one
// relaxed atomic load per call; builds without KESTREL_TESTING have no seam.
KESTREL_TESTING_API void FailAllocation(std::uint32_t n, std::uint32_t count = 1) noexcept;

// Disarms the seam on destruction, so that a failing test cannot leave later
// allocations refused.
class AllocationFailureScope {
 public:
  explicit AllocationFailureScope(std::uint32_t n, std::uint32_t count = 1) noexcept {
    FailAllocation(n, count);
  }
  ~AllocationFailureScope() { FailAllocation(0); }
  AllocationFailureScope(const AllocationFailureScope&) = delete;
  AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

}  // namespace tl::kestrel::testing
