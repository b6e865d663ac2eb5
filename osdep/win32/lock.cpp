// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The lock object is a CRITICAL_SECTION on the heap: recursive for the thread
// that holds it, as the seam requires.
#include "osdep/platform/lock.h"

#include <new>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

void* CreateLock() noexcept {
  auto* section = new (std::nothrow) CRITICAL_SECTION;
  if (section != nullptr) ::InitializeCriticalSection(section);
  return section;
}

void DestroyLock(void* lock) noexcept {
  if (lock == nullptr) return;
  auto* section = static_cast<CRITICAL_SECTION*>(lock);
  ::DeleteCriticalSection(section);
  delete section;
}

void EnterLock(void* lock) noexcept {
  ::EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

void LeaveLock(void* lock) noexcept {
  ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

}  // namespace tl::kestrel::platform
