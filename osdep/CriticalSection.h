// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// A process-local mutual-exclusion lock. Recursive: a thread that holds it may
/// enter again, and must leave once per entry. Neither copied nor moved.
class KESTREL_API CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  /// Waits until the lock is free (or already held by this thread) and takes it.
  void Enter() noexcept;
  /// Gives up one entry of the calling thread, which must hold the lock.
  void Leave() noexcept;

 private:
  void* m_lock;  // the owned platform lock object; null if it could not be created
};

/// Holds a CriticalSection for the length of a block: enters it when built and
/// leaves it when destroyed, on every way out of the block, exceptions included.
class KESTREL_API ScopedLock {
 public:
  /// Enters `section`; the destructor leaves it.
  explicit ScopedLock(CriticalSection& section) noexcept;
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& m_section;  // not owned
};

/// The process-wide lock that guards the event log and its creation. It is
/// built while the library loads, before any other code of the library runs,
/// and destroyed while it unloads, after everything else.
KESTREL_API CriticalSection& GetLogLock() noexcept;

/// The process-wide lock that guards reading the clock and the C library's
/// shared local-time conversion. Same lifetime as GetLogLock.
KESTREL_API CriticalSection& GetTimeLock() noexcept;

}  // namespace tl::kestrel::osdep
