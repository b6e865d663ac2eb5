// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The network provider's entry points take the system's calling convention.
#include "osdep/platform/netconnection.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

std::uint32_t CallCancelConnectionWide(void* entry, const WChar* name, std::uint32_t flags,
                                       int force) noexcept {
  using Entry = DWORD(WINAPI*)(LPCWSTR, DWORD, BOOL);
  return reinterpret_cast<Entry>(entry)(name, flags, force);
}

std::uint32_t CallCancelConnectionNarrow(void* entry, const char* name, std::uint32_t flags,
                                         int force) noexcept {
  using Entry = DWORD(WINAPI*)(LPCSTR, DWORD, BOOL);
  return reinterpret_cast<Entry>(entry)(name, flags, force);
}

}  // namespace tl::kestrel::platform
