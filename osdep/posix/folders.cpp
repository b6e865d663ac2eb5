// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: folders and the common data folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "osdep/platform/folders.h"
#include "osdep/posix/NarrowText.h"

namespace tl::kestrel::platform {

std::uint32_t GetFileAttributes(const WChar* path) noexcept {
  try {
    std::string narrow;
    if (!FileSystemName(path, narrow)) return kInvalidFileAttributes;
    struct stat status;
    if (::stat(narrow.c_str(), &status) != 0) return kInvalidFileAttributes;
    // 0x80 is the Windows attribute for a plain file.
    return S_ISDIR(status.st_mode) ? kFileAttributeDirectory : 0x80;
  } catch (...) {
    return kInvalidFileAttributes;
  }
}

int MakeFolder(const WChar* path) noexcept {
  std::string narrow;
  try {
    if (!FileSystemName(path, narrow)) return -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
  // Made private first, then opened without following a link (nobody else
  // can have replaced a folder of mode 0700 of ours, but a link at the name
  // is refused anyway) and opened to all with the sticky bit: mkdir's mode
  // is narrowed by the umask, fchmod's is not.
  if (::mkdir(narrow.c_str(), 0700) != 0) return -1;
  const int folder = ::open(narrow.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  const int result = ::fchmod(folder, 01777);
  const int error = errno;
  ::close(folder);
  errno = error;
  return result == 0 ? 0 : -1;
}

FolderState InspectFolder(const WChar* path) noexcept {
  std::string narrow;
  try {
    if (!FileSystemName(path, narrow)) return FolderState::kMissing;
  } catch (...) {
    return FolderState::kMissing;
  }
  struct stat status;
  if (::lstat(narrow.c_str(), &status) != 0) return FolderState::kMissing;
  if (S_ISLNK(status.st_mode)) return FolderState::kLink;
  if (!S_ISDIR(status.st_mode)) return FolderState::kNotFolder;
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return FolderState::kOtherOwner;
  // Anyone could rename or remove what lies in it, the log included.
  if ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0)
    return FolderState::kOpenToAll;
  return FolderState::kTrusted;
}

bool CanNameFile(const WChar* path) noexcept {
  try {
    std::string narrow;
    return FileSystemName(path, narrow);
  } catch (...) {
    return false;
  }
}

std::size_t FileSystemNameToWide(const char* name, WChar* out, std::size_t room) noexcept {
  if (name == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  std::size_t size = 0;
  while (bytes[size] != 0) ++size;
  std::size_t units = 0;
  for (std::size_t i = 0; i < size;) {
    std::uint32_t code = 0;
    const std::size_t length = utf::DecodeUtf8(bytes + i, size - i, code);
    if (length == 0) return kNotAName;
    i += length;
    if (code >= 0x10000) {
      if (units + 1 < room) {
        out[units] = static_cast<WChar>(0xD800 + ((code - 0x10000) >> 10));
        out[units + 1] = static_cast<WChar>(0xDC00 + ((code - 0x10000) & 0x3FF));
      }
      units += 2;
    } else {
      if (units < room) out[units] = static_cast<WChar>(code);
      ++units;
    }
  }
  return units;
}

std::int32_t CommonAppDataFolder(WChar (&buffer)[kFolderBufferSize]) noexcept {
  // The one standard folder that every user may write and that survives a
  // restart.
  static const char kFolder[] = "/var/tmp";
  for (std::size_t i = 0; i < sizeof kFolder; ++i) buffer[i] = static_cast<WChar>(kFolder[i]);
  return 0;
}

}  // namespace tl::kestrel::platform
