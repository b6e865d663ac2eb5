// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::exception {

/// "Access denied: " followed by the denied path in narrow text. The one leaf
/// of Exception that owns a string, so it sits above DLLString, which itself
/// throws the leaves of Exception.h.
class KESTREL_API AccessDenied : public Exception {
 public:
  /// Access to `path` was refused.
  explicit AccessDenied(const DLLWString& path);
  /// A copy, message included.
  AccessDenied(const AccessDenied&) = default;
  ~AccessDenied() override;
  /// The message, naming the path.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;

 private:
  DLLString m_message;
};

}  // namespace tl::kestrel::exception
