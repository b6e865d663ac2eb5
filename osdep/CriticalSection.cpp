// SPDX-License-Identifier: MIT
#include "osdep/CriticalSection.h"

#include "osdep/platform/lock.h"

namespace tl::kestrel::osdep {

CriticalSection::CriticalSection() : m_lock(platform::CreateLock()) {}

CriticalSection::~CriticalSection() { platform::DestroyLock(m_lock); }

void CriticalSection::Enter() noexcept {
  if (m_lock != nullptr) platform::EnterLock(m_lock);
}

void CriticalSection::Leave() noexcept {
  if (m_lock != nullptr) platform::LeaveLock(m_lock);
}

ScopedLock::ScopedLock(CriticalSection& section) noexcept : m_section(section) {
  m_section.Enter();
}

ScopedLock::~ScopedLock() { m_section.Leave(); }

}  // namespace tl::kestrel::osdep
