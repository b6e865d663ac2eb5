// SPDX-License-Identifier: MIT
// POSIX stand-in for calling the network provider: there is no mpr.dll and
// no remote connection to cancel, so these are not reached; an entry point
// found all the same is called as a plain C function.
#include "osdep/platform/netconnection.h"

namespace tl::kestrel::platform {

std::uint32_t CallCancelConnectionWide(void* entry, const WChar* name, std::uint32_t flags,
                                       int force) noexcept {
  using Entry = std::uint32_t (*)(const WChar*, std::uint32_t, int);
  return reinterpret_cast<Entry>(entry)(name, flags, force);
}

std::uint32_t CallCancelConnectionNarrow(void* entry, const char* name, std::uint32_t flags,
                                         int force) noexcept {
  using Entry = std::uint32_t (*)(const char*, std::uint32_t, int);
  return reinterpret_cast<Entry>(entry)(name, flags, force);
}

}  // namespace tl::kestrel::platform
