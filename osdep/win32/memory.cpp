// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The module-safe allocator is the COM task allocator, which every module of
// the process shares: a block one module allocates another may free.
#include "osdep/platform/memory.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

void* AllocateTaskMemory(std::size_t size) noexcept { return CoTaskMemAlloc(size); }

void* ReallocateTaskMemory(void* block, std::size_t size) noexcept {
  return CoTaskMemRealloc(block, size);
}

void FreeTaskMemory(void* block) noexcept { CoTaskMemFree(block); }

}  // namespace tl::kestrel::platform

namespace {

// A reference to the process's task allocator (memory context 1, the task
// context), taken while the module loads and released while it unloads. The
// allocation functions above call the system directly; this reference only
// keeps the allocator alive for the module's lifetime.
class TaskAllocatorReference {
 public:
  TaskAllocatorReference() noexcept {
    if (FAILED(CoGetMalloc(1, &m_malloc))) m_malloc = nullptr;
  }
  ~TaskAllocatorReference() {
    if (m_malloc != nullptr) m_malloc->Release();
  }
  TaskAllocatorReference(const TaskAllocatorReference&) = delete;
  TaskAllocatorReference& operator=(const TaskAllocatorReference&) = delete;

 private:
  IMalloc* m_malloc = nullptr;
};

TaskAllocatorReference g_taskAllocator;

}  // namespace
