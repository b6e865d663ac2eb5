// SPDX-License-Identifier: MIT
// Only Linux and other posix code belongs in this file.

#include "osdep/platform/module.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace tl::kestrel::osdep::platform {

static_assert(kProcessFileNameSize == PATH_MAX + 1, "the buffer holds any path");

std::uint32_t GetProcessFileName(char* buffer, std::uint32_t size, bool& exact) noexcept {
  exact = true;
  if (buffer == nullptr || size == 0) return 0;
  // readlink neither terminates nor says whether it cut the name, so read
  // into a buffer large enough for any path and cut it ourselves.
  char full[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", full, PATH_MAX);
  if (n <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t length = static_cast<std::size_t>(n);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, full, length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

}  // namespace tl::kestrel::osdep::platform
