// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/TaskAlloc.h"

namespace tl::kestrel {

/// Base for objects that one module creates and another may delete: their
/// memory comes from the module-safe allocator.
struct DLLAlloced {
  /// Memory from the module-safe allocator; std::bad_alloc when refused.
  static void* operator new(std::size_t size) { return TaskAlloc(size); }
  /// Hands the memory back to the module-safe allocator.
  static void operator delete(void* block) noexcept { TaskFree(block); }
};

}  // namespace tl::kestrel
