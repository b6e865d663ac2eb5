// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The release assertions' box is the system's MessageBoxA, shown by the
// calling (worker) thread, which blocks until the user closes it.
#include "osdep/platform/messagebox.h"

#include <cstdio>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::osdep::platform {

std::int32_t ShowMessageBox(void* owner, const char* text, const char* caption,
                            std::uint32_t flags) {
  const int answer = ::MessageBoxA(static_cast<HWND>(owner), text, caption, flags);
  if (answer > 0) return answer;
  // No box could be shown (0, or -1 from the dialog machinery, as when the
  // process has no desktop): the text goes to standard error instead, and the
  // answer is OK.
  std::fprintf(stderr, "%s\n%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
  return IDOK;
}

}  // namespace tl::kestrel::osdep::platform
