// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// An operating-system error: the system's text and its own error number.
class KESTREL_API OSException : public exception::Exception {
 public:
  OSException();  // "Unknown error", number 0
  /// An error with its system text and number.
  OSException(const DLLString& message, std::int32_t osErrorCode);
  /// A copy, message included.
  OSException(const OSException&) = default;
  ~OSException() override;

  /// The system's text of the error.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;  // 42
  /// The operating system's own error number.
  virtual std::int32_t GetOSErrorCode() const;

 protected:
  /// Replaces the text.
  void SetMessage(const DLLString& message) { m_message = message; }

 private:
  DLLString m_message;
  std::int32_t m_osErrorCode;
};

/// A Windows error number with its system text.
class KESTREL_API WinError : public OSException {
 public:
  WinError();  // the calling thread's last error
  /// The error `osErrorCode` with its system text.
  explicit WinError(std::uint32_t osErrorCode);
  /// The error with the given text, not looked up.
  WinError(const DLLString& message, std::int32_t osErrorCode);  // no lookup
  /// A copy, message included.
  WinError(const WinError&) = default;
  ~WinError() override;

  std::int32_t GetErrorCode() const override;
};

/// A C runtime errno value with its strerror text.
class KESTREL_API PosixError : public OSException {
 public:
  PosixError();  // the current errno
  /// A copy, message included.
  PosixError(const PosixError&) = default;
  ~PosixError() override;

  std::int32_t GetErrorCode() const override;

 private:
  explicit PosixError(std::int32_t error);  // reads errno before anything can change it
};

}  // namespace tl::kestrel::osdep
