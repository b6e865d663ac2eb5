// SPDX-License-Identifier: MIT
#include "osdep/AccessDenied.h"

namespace tl::kestrel::exception {

AccessDenied::AccessDenied(const DLLWString& path) : m_message("Access denied: ") {
  m_message += DLLString(path);
}
AccessDenied::~AccessDenied() = default;
const char* AccessDenied::what() const noexcept { return m_message.c_str(); }
std::int32_t AccessDenied::GetErrorCode() const { return static_cast<std::int32_t>(0x8ABC7019u); }

}  // namespace tl::kestrel::exception
