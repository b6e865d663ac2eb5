// SPDX-License-Identifier: MIT
// POSIX stand-in for the module-safe allocator: the C library heap, which all
// modules of a process share.
#include "osdep/platform/memory.h"

#include <cstdlib>

namespace tl::kestrel::platform {

void* AllocateTaskMemory(std::size_t size) noexcept { return std::malloc(size); }

void* ReallocateTaskMemory(void* block, std::size_t size) noexcept {
  return std::realloc(block, size);
}

void FreeTaskMemory(void* block) noexcept { std::free(block); }

}  // namespace tl::kestrel::platform
