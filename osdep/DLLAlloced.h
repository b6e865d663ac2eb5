// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/TaskAlloc.h"

namespace tl::kestrel {

// Base for objects that one module creates and another may delete: their
// memory comes from the module-safe allocator.
struct DLLAlloced {
  static void* operator new(std::size_t size) { return TaskAlloc(size); }
  static void operator delete(void* block) noexcept { TaskFree(block); }
};

}  // namespace tl::kestrel
