// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The process's main executable by GetModuleFileNameW of the process itself
// (a null module), not of this library, into a buffer of the longest path
// the system has, then in the narrow code page.
#include "osdep/platform/module.h"

#include <memory>
#include <new>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::osdep::platform {

namespace {
constexpr DWORD kLongestPath = 32767;  // wide units, the terminator not counted
}

std::uint32_t GetProcessFileName(char* buffer, std::uint32_t size, bool& exact) noexcept {
  exact = true;
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[kLongestPath + 1]);
  if (!wide) return 0;
  const DWORD units = ::GetModuleFileNameW(nullptr, wide.get(), kLongestPath + 1);
  if (units == 0 || units > kLongestPath) return 0;
  // No look-alike in place of a character the code page lacks: that could
  // name another program's log. UTF-8 as the system code page lacks none but
  // a lone surrogate, and refuses that flag and the question whether the
  // default character was used: it is asked to refuse a lone surrogate.
  const bool utf8 = ::GetACP() == CP_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  int bytes = ::WideCharToMultiByte(CP_ACP, flags, wide.get(), static_cast<int>(units), nullptr, 0,
                                    nullptr, utf8 ? nullptr : &defaulted);
  if (bytes <= 0 && utf8) {  // a lone surrogate: written as U+FFFD, not exact
    defaulted = TRUE;
    flags = 0;
    bytes = ::WideCharToMultiByte(CP_ACP, flags, wide.get(), static_cast<int>(units), nullptr, 0,
                                  nullptr, nullptr);
  }
  if (bytes <= 0) return 0;
  std::unique_ptr<char[]> narrow(new (std::nothrow) char[static_cast<std::size_t>(bytes)]);
  if (!narrow) return 0;
  ::WideCharToMultiByte(CP_ACP, flags, wide.get(), static_cast<int>(units), narrow.get(), bytes,
                        nullptr, nullptr);
  exact = defaulted == FALSE;
  std::uint32_t length = static_cast<std::uint32_t>(bytes);
  if (length > size - 1) length = size - 1;
  for (std::uint32_t i = 0; i < length; ++i) buffer[i] = narrow[i];
  buffer[length] = '\0';
  return length;
}

}  // namespace tl::kestrel::osdep::platform
