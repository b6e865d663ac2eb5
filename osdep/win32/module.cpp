// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The process's main executable by GetModuleFileNameA of the process itself
// (a null module), not of this library.
#include "osdep/platform/module.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::osdep::platform {

std::uint32_t GetProcessFileName(char* buffer, std::uint32_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  const DWORD length = ::GetModuleFileNameA(nullptr, buffer, size);
  if (length == 0) {
    buffer[0] = '\0';
    return 0;
  }
  // A name that does not fit fills the whole buffer; older systems then leave
  // it unterminated, so cut it here.
  if (length >= size) {
    buffer[size - 1] = '\0';
    return size - 1;
  }
  return length;
}

}  // namespace tl::kestrel::osdep::platform
