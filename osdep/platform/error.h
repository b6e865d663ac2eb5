// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "osdep/kestrel_export.h"

// The calling thread's last operating-system error and the system's message
// texts. On Windows these are GetLastError, SetLastError and FormatMessageA;
// elsewhere the stand-ins of the other services record Windows error numbers
// here so that WinError() reports them as Windows would.
namespace tl::kestrel::platform {

// Exported in test builds so that tests can stage an error as a failing system call would.
KESTREL_TESTING_API std::uint32_t GetLastErrorCode() noexcept;
KESTREL_TESTING_API void SetLastErrorCode(std::uint32_t code) noexcept;

// The system's message text for a Windows error number, untrimmed (system
// texts end in ".\r\n"). Owns whatever buffer the system handed out.
class SystemText {
 public:
  explicit SystemText(std::uint32_t code) noexcept;
  ~SystemText();
  SystemText(const SystemText&) = delete;
  SystemText& operator=(const SystemText&) = delete;

  // False when the system has no text for the number; data() is null then.
  bool found() const noexcept { return m_text != nullptr; }
  const char* data() const noexcept { return m_text; }
  std::size_t size() const noexcept { return m_size; }

 private:
  const char* m_text = nullptr;
  std::size_t m_size = 0;
  [[maybe_unused]] void* m_owned = nullptr;  // the system's buffer, released by the destructor
};

// How much of a system text a message keeps: everything before the character
// in front of the first carriage return, which drops the closing ".\r\n" of
// system texts; a text without a carriage return is kept whole, and one that
// opens with a carriage return keeps nothing.
inline std::size_t TrimmedSystemTextLength(const char* text, std::size_t size) noexcept {
  for (std::size_t at = 0; at < size; ++at) {
    if (text[at] == '\r') return at > 0 ? at - 1 : 0;
  }
  return size;
}

// Writes the C runtime's text for `error` (an errno value) into `buffer`,
// NUL-terminated and cut to `size` bytes; returns its length.
std::size_t CopyErrnoText(int error, char* buffer, std::size_t size) noexcept;

}  // namespace tl::kestrel::platform
