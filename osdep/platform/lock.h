// SPDX-License-Identifier: MIT
#pragma once

// The platform's recursive lock object, behind CriticalSection. On Windows a
// heap-allocated CRITICAL_SECTION; elsewhere a recursive mutex.
namespace tl::kestrel::platform {

// A new, initialised lock object, or null when none could be made.
void* CreateLock() noexcept;
// Destroys and frees a lock made by CreateLock; nothing for null.
void DestroyLock(void* lock) noexcept;
// EnterCriticalSection / LeaveCriticalSection.
void EnterLock(void* lock) noexcept;
void LeaveLock(void* lock) noexcept;

}  // namespace tl::kestrel::platform
