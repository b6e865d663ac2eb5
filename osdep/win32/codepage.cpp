// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The code-page converter is the system's: MultiByteToWideChar and
// WideCharToMultiByte with no flags, so bytes invalid in the source and
// characters the target lacks are replaced as the system does by default.
// Code page 0 is CP_ACP, the system's default narrow code page.
#include "osdep/platform/codepage.h"

#include <climits>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

namespace {

// The system calls count in int; longer texts are refused, not cut.
bool FitsInt(std::size_t count) noexcept { return count <= static_cast<std::size_t>(INT_MAX); }

int RoomOf(std::size_t room) noexcept { return FitsInt(room) ? static_cast<int>(room) : INT_MAX; }

}  // namespace

std::size_t NarrowToWide(std::uint32_t codePage, const char* text, std::size_t count, WChar* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  if (!FitsInt(count)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int length = static_cast<int>(count);
  if (out != nullptr && room > 0) {
    int written = ::MultiByteToWideChar(codePage, 0, text, length, out, RoomOf(room));
    if (written > 0) return static_cast<std::size_t>(written);
    // Too little room: report what the whole text needs, as the contract says.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  }
  int needed = ::MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  return needed > 0 ? static_cast<std::size_t>(needed) : 0;
}

std::size_t WideToNarrow(std::uint32_t codePage, const WChar* text, std::size_t count, char* out,
                         std::size_t room) noexcept {
  if (count == 0) return 0;
  if (!FitsInt(count)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int length = static_cast<int>(count);
  if (out != nullptr && room > 0) {
    int written =
        ::WideCharToMultiByte(codePage, 0, text, length, out, RoomOf(room), nullptr, nullptr);
    if (written > 0) return static_cast<std::size_t>(written);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  }
  int needed = ::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  return needed > 0 ? static_cast<std::size_t>(needed) : 0;
}

std::size_t WholeCharacterPrefix(const char* text, std::size_t count, std::size_t limit) noexcept {
  if (count <= limit) return count;
  const UINT codePage = ::GetACP();
  if (codePage == CP_UTF8) return Utf8WholePrefix(text, count, limit);
  CPINFO info;
  if (!::GetCPInfo(codePage, &info) || info.MaxCharSize < 2) return limit;
  // A double-byte code page: lead bytes are known only from the start.
  std::size_t at = 0;
  while (at < limit) {
    const std::size_t step =
        ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) && at + 1 < count ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

}  // namespace tl::kestrel::platform
