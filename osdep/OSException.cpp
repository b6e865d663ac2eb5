// SPDX-License-Identifier: MIT
#include "osdep/OSException.h"

#include <cerrno>
#include <cstring>

#include "osdep/platform/error.h"

namespace tl::kestrel::osdep {

// ---- OSException

OSException::OSException() : m_message("Unknown error"), m_osErrorCode(0) {}

OSException::OSException(const DLLString& message, std::int32_t osErrorCode)
    : m_message(message), m_osErrorCode(osErrorCode) {}

OSException::~OSException() = default;

// The pointer aims into m_message, so it lasts only until SetMessage or the end of this object.
const char* OSException::what() const noexcept { return m_message.c_str(); }
// Also the fallback of both derived classes, whose switches end here for a number they do not
// list.
std::int32_t OSException::GetErrorCode() const { return 42; }
std::int32_t OSException::GetOSErrorCode() const { return m_osErrorCode; }

// ---- WinError

namespace {

// The system text for `code`, trimmed; `fallback` when the system has none.
DLLString SystemMessage(std::uint32_t code, const char* fallback) {
  platform::SystemText text(code);
  if (!text.found()) return DLLString(fallback);
  // The text is copied by range, so the trimmed tail is left out without writing a terminator into
  // it.
  std::size_t length = platform::TrimmedSystemTextLength(text.data(), text.size());
  return DLLString(text.data(), text.data() + length);
}

}  // namespace

// The last error is read as the delegation's argument, before the message lookup makes system
// calls that could overwrite it.
WinError::WinError() : WinError(platform::GetLastErrorCode()) {}

WinError::WinError(std::uint32_t osErrorCode)
    : OSException(SystemMessage(osErrorCode, "Unknown error"),
                  static_cast<std::int32_t>(osErrorCode)) {}

WinError::WinError(const DLLString& message, std::int32_t osErrorCode)
    : OSException(message, osErrorCode) {}

WinError::~WinError() = default;

// Several system numbers share one result, so it cannot be turned back: 2, 3 and 15 all give 7.
// Callers needing the exact cause use GetOSErrorCode.
std::int32_t WinError::GetErrorCode() const {
  switch (GetOSErrorCode()) {
    case 0:
      return 0;
    case 2:
    case 3:
    case 15:
      return 7;
    case 4:
      return 11;
    case 5:
      // Access denied keeps its HRESULT form, which is negative as a signed number: -2147024891.
      return static_cast<std::int32_t>(0x80070005u);
    case 6:
    case 87:
      return 1;
    case 8:
    case 14:
      return 2;
    case 11:
      return 23;
    case 16:
    case 19:
    case 32:
    case 33:
      return 8;
    case 20:
      return 37;
    case 23:
      return -508;
    case 38:
      return 4;
    case 39:
      return 9;
    case 80:
      return -98;
    default:
      return OSException::GetErrorCode();
  }
}

// ---- PosixError

namespace {

std::int32_t CurrentErrno() noexcept { return errno; }

DLLString ErrnoMessage(int error) {
  char text[256];
  // The array starts uninitialized and is then read up to its first NUL, so this call must always
  // leave a terminated string.
  platform::CopyErrnoText(error, text, sizeof text);
  return DLLString(text);
}

}  // namespace

PosixError::PosixError() : PosixError(CurrentErrno()) {}

PosixError::PosixError(std::int32_t error) : OSException(ErrnoMessage(error), error) {}

PosixError::~PosixError() = default;

// ENOENT (2) gives 7, as WinError does for a missing file; EACCES (13) is not listed and gives 42.
std::int32_t PosixError::GetErrorCode() const {
  switch (GetOSErrorCode()) {
    case 0:
      return 0;
    case 2:
      return 7;
    default:
      return OSException::GetErrorCode();
  }
}

}  // namespace tl::kestrel::osdep
