// SPDX-License-Identifier: MIT
#include "osdep/AbsTime.h"

#include "osdep/platform/clock.h"

namespace tl::kestrel::osdep {

// Constant-initialised, so it holds its value before any code of the library
// runs.
constexpr AbsTime kInvalidAbsTime;
const AbsTime InvalidAbsTime = kInvalidAbsTime;

AbsTime AbsTime::Now() { return FromFileTime(tl::kestrel::platform::GetSystemTimeAsFileTime()); }

}  // namespace tl::kestrel::osdep
