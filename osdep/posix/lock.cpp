// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the recursive lock behind CriticalSection.
#include <pthread.h>

#include <new>

#include "osdep/platform/lock.h"

namespace tl::kestrel::platform {

// Hands out each lock as an opaque pointer to a heap-allocated recursive pthread mutex, so a
// thread that enters twice must leave twice before another gets in.
void* CreateLock() noexcept {
  auto* mutex = new (std::nothrow) pthread_mutex_t;
  if (mutex == nullptr) return nullptr;
  pthread_mutexattr_t attributes;
  bool made = pthread_mutexattr_init(&attributes) == 0;
  if (made) {
    made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
           pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
  }
  if (!made) {
    // Only the memory is released: a mutex that was never initialised must not be destroyed.
    delete mutex;
    return nullptr;
  }
  return mutex;
}

void DestroyLock(void* lock) noexcept {
  if (lock == nullptr) return;
  auto* mutex = static_cast<pthread_mutex_t*>(lock);
  // No thread may hold the lock here; destroying a locked mutex is undefined.
  pthread_mutex_destroy(mutex);
  delete mutex;
}

// Needs a non-null lock, so callers check CreateLock's result first.
void EnterLock(void* lock) noexcept { pthread_mutex_lock(static_cast<pthread_mutex_t*>(lock)); }

void LeaveLock(void* lock) noexcept { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(lock)); }

}  // namespace tl::kestrel::platform
