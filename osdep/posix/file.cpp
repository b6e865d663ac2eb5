// Linux and other POSIX systems only: low-level files behind BinaryFile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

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
  if (flags & kOpenTruncate) native |= O_TRUNC;

  mode_t mode = 0;
  if (permission & 0x0100) mode |= S_IRUSR;
  if (permission & 0x0080) mode |= S_IWUSR;

  try {
    const std::string narrow = NarrowText(path);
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
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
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

int CloseFile(int descriptor) noexcept { return ::close(descriptor); }

}  // namespace tl::kestrel::platform
