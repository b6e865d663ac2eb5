// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "osdep/WChar.h"
#include "osdep/platform/codepage.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform {

// The NUL-terminated wide `text` as the bytes of a file-system name: UTF-8,
// whatever the process's locale, since the names are bytes to the kernel and
// a locale (the C locale of a daemon, say) must not change which file a path
// names. True with the bytes in `narrow`; false with errno EILSEQ when the
// text holds an unpaired surrogate, which no name can hold: nothing is ever
// put in its place. Null text gives empty text. Throws std::bad_alloc.
inline bool FileSystemName(const WChar* text, std::string& narrow) {
  narrow.clear();
  if (text == nullptr) return true;
  std::size_t count = 0;
  while (text[count] != WChar()) ++count;
  narrow.reserve(count);
  bool valid = true;
  for (std::size_t i = 0; i < count;)
    utf::AppendUtf8(narrow, utf::NextUtf16(text, count, i, valid));
  if (!valid) {
    narrow.clear();
    errno = EILSEQ;
  }
  return valid;
}

// The NUL-terminated wide `text` in code page 0, the narrow text of names
// that are not files and folders (the loader's names). Null text and text
// the converter refuses give empty text, as the narrowing of the library's
// strings does. Throws std::bad_alloc.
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
