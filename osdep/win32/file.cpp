// Only Windows code belongs in this file.
//
// Low-level files by descriptor: the C runtime's _wopen, _read, _write,
// _lseek and _close. The seam's flag and permission values are the C
// runtime's own, so they pass through unchanged.
#include "osdep/platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

static_assert(kOpenWriteOnly == _O_WRONLY && kOpenReadWrite == _O_RDWR && kOpenCreate == _O_CREAT &&
                  kOpenTruncate == _O_TRUNC && kOpenBinary == _O_BINARY &&
                  kOpenReadOnly == _O_RDONLY,
              "open flags are the C runtime's");
static_assert(kPermissionReadWrite == (_S_IREAD | _S_IWRITE), "permission is the C runtime's");

int OpenFile(const WChar* path, int flags, int permission) noexcept {
  return ::_wopen(path, flags, permission);
}

int ReadFile(int descriptor, void* buffer, std::uint32_t count) noexcept {
  return ::_read(descriptor, buffer, count);
}

int WriteFile(int descriptor, const void* data, std::uint32_t count) noexcept {
  return ::_write(descriptor, data, count);
}

std::int32_t SeekFile(int descriptor, std::int32_t offset, int origin) noexcept {
  // The C runtime's long is 32 bits here, as the seam's offset.
  return static_cast<std::int32_t>(::_lseek(descriptor, offset, origin));
}

int CloseFile(int descriptor) noexcept { return ::_close(descriptor); }

}  // namespace tl::kestrel::platform
