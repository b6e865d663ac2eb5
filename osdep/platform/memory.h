// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The operating system's module-safe allocator, shared by every module of the
// process. Each call returns null on refusal and never throws; the raising
// wrappers and the test seam live in the portable TaskAlloc.cpp.
namespace tl::kestrel::platform {

void* AllocateTaskMemory(std::size_t size) noexcept;
void* ReallocateTaskMemory(void* block, std::size_t size) noexcept;
void FreeTaskMemory(void* block) noexcept;

}  // namespace tl::kestrel::platform
