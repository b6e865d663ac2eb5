// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The calling thread's last error is the system's own (GetLastError and
// SetLastError); system message texts come from FormatMessageA and go back
// with LocalFree.
#include "osdep/platform/error.h"

#include <cstring>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

std::uint32_t GetLastErrorCode() noexcept { return ::GetLastError(); }

void SetLastErrorCode(std::uint32_t code) noexcept { ::SetLastError(code); }

SystemText::SystemText(std::uint32_t code) noexcept {
  // FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
  // FORMAT_MESSAGE_FROM_SYSTEM (0x1300): the system allocates the text, which
  // LocalFree releases; language 0 lets the system choose.
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) {
    if (text != nullptr) ::LocalFree(text);
    return;
  }
  m_owned = text;
  m_text = text;
  m_size = length;
}

SystemText::~SystemText() {
  if (m_owned != nullptr) ::LocalFree(m_owned);
}

std::size_t CopyErrnoText(int error, char* buffer, std::size_t size) noexcept {
  if (size == 0) return 0;
  // strerror_s fills the caller's buffer, cut and terminated, without the
  // C runtime's shared per-thread buffer.
  if (strerror_s(buffer, size, error) != 0) buffer[0] = '\0';
  return std::strlen(buffer);
}

}  // namespace tl::kestrel::platform
