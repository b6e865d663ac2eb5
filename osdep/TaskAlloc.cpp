// SPDX-License-Identifier: MIT
#include "osdep/TaskAlloc.h"

#include <atomic>
#include <mutex>
#include <new>

#include "osdep/platform/memory.h"
#include "osdep/testing/FailAllocation.h"

namespace tl::kestrel {

namespace {

// std::bad_alloc with the library's own text.
class BadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

#ifdef KESTREL_TESTING
// The failure seam: `armed` is the only thing an unarmed call reads.
std::atomic<bool> g_armed{false};
std::mutex g_seamMutex;
std::uint32_t g_skip = 0;    // calls still to let through
std::uint32_t g_refuse = 0;  // calls to refuse after those

bool Refused() noexcept {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(g_seamMutex);
  if (g_skip > 0) {
    --g_skip;
    return false;
  }
  if (g_refuse == 0) return false;
  if (--g_refuse == 0) g_armed.store(false, std::memory_order_relaxed);
  return true;
}
#else
constexpr bool Refused() noexcept { return false; }
#endif

}  // namespace

void ThrowBadAlloc() { throw BadAllocation(); }

void* TaskAlloc(std::size_t size) {
  void* block = Refused() ? nullptr : platform::AllocateTaskMemory(size);
  if (block == nullptr) ThrowBadAlloc();
  return block;
}

void* TaskRealloc(void* block, std::size_t size) {
  void* moved = TaskReallocNoThrow(block, size);
  if (moved == nullptr && size > 0) ThrowBadAlloc();
  return moved;
}

void* TaskReallocNoThrow(void* block, std::size_t size) noexcept {
  // A resize to 0 frees the block; refusing it would leak the block.
  if (size > 0 && Refused()) return nullptr;
  return platform::ReallocateTaskMemory(block, size);
}

void TaskFree(void* block) noexcept {
  if (block != nullptr) platform::FreeTaskMemory(block);
}

#ifdef KESTREL_TESTING
namespace testing {

void FailAllocation(std::uint32_t n, std::uint32_t count) noexcept {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  if (n == 0 || count == 0) {
    g_skip = 0;
    g_refuse = 0;
    g_armed.store(false, std::memory_order_relaxed);
    return;
  }
  g_skip = n - 1;
  g_refuse = count;
  g_armed.store(true, std::memory_order_relaxed);
}

}  // namespace testing
#endif

}  // namespace tl::kestrel
