// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only.
#pragma once

#include <cstddef>
#include <string>

#include "osdep/WChar.h"
#include "osdep/platform/codepage.h"

namespace tl::kestrel::platform {

// The NUL-terminated wide `text` in code page 0, the narrow text the system
// calls take for names and paths. Null text and text the converter refuses
// give empty text, as the narrowing of the library's strings does. Throws
// std::bad_alloc.
inline std::string NarrowText(const WChar* text) {
  if (text == nullptr) return std::string();
  std::size_t count = 0;
  while (text[count] != WChar()) ++count;
  if (count == 0) return std::string();
  const std::size_t needed = WideToNarrow(0, text, count, nullptr, 0);
  if (needed == 0) return std::string();
  std::string narrow(needed, '\0');
  const std::size_t written = WideToNarrow(0, text, count, narrow.data(), needed);
  if (written == 0 || written > needed) return std::string();
  narrow.resize(written);
  return narrow;
}

}  // namespace tl::kestrel::platform
