// SPDX-License-Identifier: MIT
// POSIX stand-in for the thread's last Windows error and the system message
// texts: a per-thread number and a table of the Windows texts for the numbers
// this library's stand-ins raise.
#include "osdep/platform/error.h"

#include <string.h>
#include <cstring>

namespace tl::kestrel::platform {

namespace {

thread_local std::uint32_t t_lastError = 0;

struct MessageRow {
  std::uint32_t code;
  const char* text;
};

// Windows' own wording, with its closing ".\r\n".
constexpr MessageRow kMessages[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {4, "The system cannot open the file.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {13, "The data is invalid.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {15, "The system cannot find the drive specified.\r\n"},
    {18, "There are no more files.\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {33,
     "The process cannot access the file because another process has locked a portion of the "
     "file.\r\n"},
    {53, "The network path was not found.\r\n"},
    {80, "The file exists.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {161, "The specified path is invalid.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {234, "More data is available.\r\n"},
    {259, "No more data is available.\r\n"},
    {1004, "Invalid flags.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1010, "The configuration registry key is invalid.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1012, "The configuration registry key could not be read.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1016,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     "read in, or write out, or flush, one of the files that contain the system's image of the "
     "registry.\r\n"},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
};

}  // namespace

std::uint32_t GetLastErrorCode() noexcept { return t_lastError; }

void SetLastErrorCode(std::uint32_t code) noexcept { t_lastError = code; }

SystemText::SystemText(std::uint32_t code) noexcept {
  for (const MessageRow& row : kMessages) {
    if (row.code == code) {
      m_text = row.text;
      m_size = std::strlen(row.text);
      return;
    }
  }
}

SystemText::~SystemText() = default;

std::size_t CopyErrnoText(int error, char* buffer, std::size_t size) noexcept {
  if (size == 0) return 0;
  // The GNU strerror_r may return its own static text instead of filling the
  // buffer; both forms end up copied into the caller's buffer.
  const char* text = strerror_r(error, buffer, size);
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  if (text != buffer) std::memmove(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace tl::kestrel::platform
