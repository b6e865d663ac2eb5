// SPDX-License-Identifier: MIT
// The two process-wide locks. They are built while the library loads, before
// any other static object of the library, and destroyed while it unloads,
// after every other one, so that code running in other objects' constructors
// and destructors may still take them.
#include "osdep/CriticalSection.h"

#if defined(_MSC_VER)
#pragma init_seg(lib)
#define TL_EARLY_INIT
#elif defined(__GNUC__)
#define TL_EARLY_INIT __attribute__((init_priority(101)))
#else
#define TL_EARLY_INIT
#endif

namespace tl::kestrel::osdep {
namespace {

TL_EARLY_INIT CriticalSection g_logLock;
TL_EARLY_INIT CriticalSection g_timeLock;

}  // namespace

CriticalSection& GetLogLock() noexcept { return g_logLock; }

CriticalSection& GetTimeLock() noexcept { return g_timeLock; }

}  // namespace tl::kestrel::osdep
