// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: folders and the common data folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "osdep/platform/folders.h"
#include "osdep/posix/NarrowText.h"

namespace tl::kestrel::platform {

std::uint32_t GetFileAttributes(const WChar* path) noexcept {
  try {
    const std::string narrow = NarrowText(path);
    struct stat status;
    if (::stat(narrow.c_str(), &status) != 0) return kInvalidFileAttributes;
    // 0x80 is the Windows attribute for a plain file.
    return S_ISDIR(status.st_mode) ? kFileAttributeDirectory : 0x80;
  } catch (...) {
    return kInvalidFileAttributes;
  }
}

int MakeFolder(const WChar* path) noexcept {
  try {
    const std::string narrow = NarrowText(path);
    return ::mkdir(narrow.c_str(), 0777);  // narrowed by the umask, as any new folder
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

std::int32_t CommonAppDataFolder(char (&buffer)[kFolderBufferSize]) noexcept {
  // The one standard folder that every user may write and that survives a
  // restart.
  static const char kFolder[] = "/var/tmp";
  std::memcpy(buffer, kFolder, sizeof kFolder);
  return 0;
}

}  // namespace tl::kestrel::platform
