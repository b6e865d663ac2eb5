// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: low-level files behind BinaryFile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "osdep/platform/file.h"
#include "osdep/posix/NarrowText.h"

namespace tl::kestrel::platform {

int OpenFile(const WChar* path, int flags, int permission) noexcept {
  // The event log lives in a folder that every user can write: a planted
  // link must not redirect our writes, and a planted FIFO must not block us
  // (hence non-blocking until the file is known to be a regular one).
  int native = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (flags & kOpenReadWrite)
    native |= O_RDWR;
  else if (flags & kOpenWriteOnly)
    native |= O_WRONLY;
  else
    native |= O_RDONLY;
  if (flags & kOpenCreate) native |= O_CREAT;
  if ((flags & kOpenCreate) && (flags & kOpenExclusive)) native |= O_EXCL;
  if (flags & kOpenTruncate) native |= O_TRUNC;

  mode_t mode = 0;
  if (permission & 0x0100) mode |= S_IRUSR;
  if (permission & 0x0080) mode |= S_IWUSR;

  std::string narrow;
  try {
    if (!FileSystemName(path, narrow)) return -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
  int descriptor;
  do {
    descriptor = ::open(narrow.c_str(), native, mode);
  } while (descriptor == -1 && errno == EINTR);
  if (descriptor == -1) return -1;
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    errno = ENXIO;
    return -1;
  }
  const int statusFlags = ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK;
  ::fcntl(descriptor, F_SETFL, statusFlags);
#ifdef O_NOATIME
  // Reading the log's counters before every entry must not cost an inode
  // update each time; only the file's owner may ask for this, so a refusal
  // changes nothing.
  ::fcntl(descriptor, F_SETFL, statusFlags | O_NOATIME);
#endif
  return descriptor;
}

int ReadFile(int descriptor, void* buffer, std::uint32_t count) noexcept {
  if (count > INT_MAX) count = INT_MAX;
  ssize_t result;
  do {
    result = ::read(descriptor, buffer, count);
  } while (result == -1 && errno == EINTR);
  return static_cast<int>(result);
}

int WriteFile(int descriptor, const void* data, std::uint32_t count) noexcept {
  if (count > INT_MAX) count = INT_MAX;
  ssize_t result;
  do {
    result = ::write(descriptor, data, count);
  } while (result == -1 && errno == EINTR);
  return static_cast<int>(result);
}

int ReadFileAt(int descriptor, void* buffer, std::uint32_t count, std::int64_t offset) noexcept {
  if (count > INT_MAX) count = INT_MAX;
  ssize_t result;
  do {
    result = ::pread(descriptor, buffer, count, static_cast<off_t>(offset));
  } while (result == -1 && errno == EINTR);
  return static_cast<int>(result);
}

int WriteFileAt(int descriptor, const void* data, std::uint32_t count,
                std::int64_t offset) noexcept {
  if (count > INT_MAX) count = INT_MAX;
  ssize_t result;
  do {
    result = ::pwrite(descriptor, data, count, static_cast<off_t>(offset));
  } while (result == -1 && errno == EINTR);
  return static_cast<int>(result);
}

std::int32_t SeekFile(int descriptor, std::int32_t offset, int origin) noexcept {
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  const off_t result = ::lseek(descriptor, offset, whence);
  if (result == -1) return -1;
  if (result > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<std::int32_t>(result);
}

std::int64_t FileSize(int descriptor) noexcept {
  std::int64_t size = 0;
  bool current = false;
  const WChar none[] = {WChar()};
  return FileState(descriptor, none, size, current) == 0 ? size : -1;
}

int FileState(int descriptor, const WChar* path, std::int64_t& size, bool& current) noexcept {
  (void)path;  // a file renamed over has no name left
#ifdef STATX_SIZE
  // Without the time stamps: asking for them makes the next write store a
  // fine-grained time, an inode update per entry.
  struct statx status;
  if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_SIZE | STATX_NLINK, &status) != 0) return -1;
  size = static_cast<std::int64_t>(status.stx_size);
  current = status.stx_nlink != 0;
#else
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return -1;
  size = static_cast<std::int64_t>(status.st_size);
  current = status.st_nlink != 0;
#endif
  return 0;
}

int SyncFile(int descriptor) noexcept {
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result == -1 && errno == EINTR);
  return result;
}

int CloseFile(int descriptor) noexcept { return ::close(descriptor); }

namespace {

// Open file description locks belong to the open file, not to the process,
// so two descriptors of one process exclude each other as two processes do.
// Systems without them get flock, which has the same owner.
int SetLock(int descriptor, bool lock) noexcept {
  int result;
#ifdef F_OFD_SETLKW
  struct flock request {};
  request.l_type = lock ? F_WRLCK : F_UNLCK;
  request.l_whence = SEEK_SET;
  request.l_start = 0;
  request.l_len = 0;  // the whole file, however long it grows
  do {
    result = ::fcntl(descriptor, F_OFD_SETLKW, &request);
  } while (result == -1 && errno == EINTR);
#else
  do {
    result = ::flock(descriptor, lock ? LOCK_EX : LOCK_UN);
  } while (result == -1 && errno == EINTR);
#endif
  return result == -1 ? -1 : 0;
}

}  // namespace

int LockWholeFile(int descriptor) noexcept { return SetLock(descriptor, true); }

int UnlockWholeFile(int descriptor) noexcept { return SetLock(descriptor, false); }

int FileIsAtPath(int descriptor, const WChar* path) noexcept {
  struct stat open;
  if (::fstat(descriptor, &open) != 0) return -1;
  std::string narrow;
  try {
    if (!FileSystemName(path, narrow)) return 0;
  } catch (...) {
    return 0;
  }
  struct stat named;
  // A link at the path is not the file, whatever it points to.
  if (::lstat(narrow.c_str(), &named) != 0) return 0;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? 1 : 0;
}

int RenameOver(const WChar* from, const WChar* to) noexcept {
  try {
    std::string source;
    std::string target;
    if (!FileSystemName(from, source) || !FileSystemName(to, target)) return -1;
    return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int RemoveFile(const WChar* path) noexcept {
  try {
    std::string narrow;
    if (!FileSystemName(path, narrow)) return -1;
    return ::unlink(narrow.c_str()) == 0 ? 0 : -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int FileOwnedByProcessUser(int descriptor) noexcept {
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return -1;
  return status.st_uid == ::geteuid() ? 1 : 0;
}

bool ProcessUserTag(char* buffer, std::size_t size) noexcept {
  const int n = std::snprintf(buffer, size, "%lu", static_cast<unsigned long>(::geteuid()));
  return n > 0 && static_cast<std::size_t>(n) < size;
}

int LinkOpenFile(int descriptor, const WChar* path, const WChar* name) noexcept {
  try {
    const std::string target = NarrowText(name);
    if (target.empty()) {
      errno = EINVAL;
      return -1;
    }
    // The open file itself, through its descriptor's entry in /proc: the
    // path could name another file by now. Without /proc, the path.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return 0;
    if (errno == EEXIST) return -1;
    return ::link(NarrowText(path).c_str(), target.c_str()) == 0 ? 0 : -1;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int ForEachOwnFile(const WChar* folder, const WChar* prefix,
                   void (*visit)(void* context, const WChar* name), void* context) noexcept {
  try {
    const std::string start = NarrowText(prefix);
    const std::string narrowFolder = NarrowText(folder);
    const int folderDescriptor =
        ::open(narrowFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folderDescriptor == -1) return -1;
    DIR* listing = ::fdopendir(folderDescriptor);
    if (listing == nullptr) {
      ::close(folderDescriptor);
      return -1;
    }
    const uid_t user = ::geteuid();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0) continue;
      struct stat status;
      if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(status.st_mode) && status.st_uid == user) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
      const std::size_t needed = NarrowToWide(0, name.data(), name.size(), nullptr, 0);
      if (needed == 0) continue;
      std::vector<WChar> wide(needed + 1, WChar());
      if (NarrowToWide(0, name.data(), name.size(), wide.data(), needed) != needed) continue;
      visit(context, wide.data());
    }
    return 0;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

}  // namespace tl::kestrel::platform
