// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// Low-level files by descriptor: the C runtime's _read, _write, _lseek and
// _close on a descriptor made from CreateFileW, so that the file may be
// renamed over while it is open (FILE_SHARE_DELETE, which _wopen does not
// give). The seam's flag and permission values are the C runtime's own.
#include "osdep/platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "osdep/win32/WindowsSupport.h"
// After windows.h: the owner of a file and the text form of a SID.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace tl::kestrel::platform {

static_assert(kOpenWriteOnly == _O_WRONLY && kOpenReadWrite == _O_RDWR && kOpenCreate == _O_CREAT &&
                  kOpenTruncate == _O_TRUNC && kOpenBinary == _O_BINARY &&
                  kOpenReadOnly == _O_RDONLY && kOpenExclusive == _O_EXCL,
              "open flags are the C runtime's");
static_assert(kPermissionReadWrite == (_S_IREAD | _S_IWRITE), "permission is the C runtime's");

namespace {

// The C runtime's errno for the system's last error, as _wopen reports it
// (a name with characters no file may hold is EINVAL there, not ENOENT).
int ErrnoOf(DWORD error) {
  // Write protection to sharing and lock violations, one range in winerror.h.
  if (error >= static_cast<DWORD>(ERROR_WRITE_PROTECT) &&
      error <= static_cast<DWORD>(ERROR_SHARING_BUFFER_EXCEEDED))
    return EACCES;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EINVAL;
  }
}

int Fail() {
  errno = ErrnoOf(::GetLastError());
  return -1;
}

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

// The lock covers one byte far beyond any log's end: Windows locks are
// mandatory for the bytes they cover, and the file's own bytes must stay
// readable by programs that do not lock.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

int OpenFile(const WChar* path, int flags, int permission) noexcept {
  DWORD access = GENERIC_READ;
  if (flags & kOpenReadWrite)
    access = GENERIC_READ | GENERIC_WRITE;
  else if (flags & kOpenWriteOnly)
    access = GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (flags & kOpenCreate) {
    if (flags & kOpenExclusive)
      disposition = CREATE_NEW;
    else if (flags & kOpenTruncate)
      disposition = CREATE_ALWAYS;
    else
      disposition = OPEN_ALWAYS;
  } else if (flags & kOpenTruncate) {
    disposition = TRUNCATE_EXISTING;
  }
  const DWORD attributes =
      (permission & _S_IWRITE) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  const HANDLE handle =
      ::CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail();
  int runtimeFlags = _O_BINARY;
  if (flags & kOpenReadWrite)
    runtimeFlags |= _O_RDWR;
  else if (flags & kOpenWriteOnly)
    runtimeFlags |= _O_WRONLY;
  else
    runtimeFlags |= _O_RDONLY;
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), runtimeFlags);
  if (descriptor == -1) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return descriptor;
}

int ReadFile(int descriptor, void* buffer, std::uint32_t count) noexcept {
  return ::_read(descriptor, buffer, count);
}

int WriteFile(int descriptor, const void* data, std::uint32_t count) noexcept {
  return ::_write(descriptor, data, count);
}

int ReadFileAt(int descriptor, void* buffer, std::uint32_t count, std::int64_t offset) noexcept {
  if (::_lseeki64(descriptor, offset, SEEK_SET) == -1) return -1;
  return ::_read(descriptor, buffer, count);
}

int WriteFileAt(int descriptor, const void* data, std::uint32_t count,
                std::int64_t offset) noexcept {
  if (::_lseeki64(descriptor, offset, SEEK_SET) == -1) return -1;
  return ::_write(descriptor, data, count);
}

std::int32_t SeekFile(int descriptor, std::int32_t offset, int origin) noexcept {
  // The C runtime's long is 32 bits here, as the seam's offset.
  return static_cast<std::int32_t>(::_lseek(descriptor, offset, origin));
}

std::int64_t FileSize(int descriptor) noexcept { return ::_filelengthi64(descriptor); }

int FileState(int descriptor, const WChar* path, std::int64_t& size, bool& current) noexcept {
  FILE_STANDARD_INFO info;
  if (!::GetFileInformationByHandleEx(HandleOf(descriptor), FileStandardInfo, &info, sizeof info))
    return Fail();
  size = static_cast<std::int64_t>(info.EndOfFile.QuadPart);
  current = !info.DeletePending && FileIsAtPath(descriptor, path) == 1;
  return 0;
}

int SyncFile(int descriptor) noexcept { return ::_commit(descriptor); }

int CloseFile(int descriptor) noexcept { return ::_close(descriptor); }

int LockWholeFile(int descriptor) noexcept {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (!::LockFileEx(HandleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) return Fail();
  return 0;
}

int UnlockWholeFile(int descriptor) noexcept {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (!::UnlockFileEx(HandleOf(descriptor), 0, 1, 0, &where)) return Fail();
  return 0;
}

int FileIsAtPath(int descriptor, const WChar* path) noexcept {
  BY_HANDLE_FILE_INFORMATION open;
  if (!::GetFileInformationByHandle(HandleOf(descriptor), &open)) return Fail();
  const HANDLE named = ::CreateFileW(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(named, &info) != 0;
  ::CloseHandle(named);
  if (!known || info.nFileIndexHigh != open.nFileIndexHigh ||
      info.nFileIndexLow != open.nFileIndexLow) {
    return 0;
  }
  // A handle of a renamed file may report no volume (Wine does); the path is
  // on the log's own volume, so the index alone decides then.
  const bool sameVolume = info.dwVolumeSerialNumber == open.dwVolumeSerialNumber ||
                          info.dwVolumeSerialNumber == 0 || open.dwVolumeSerialNumber == 0;
  return sameVolume ? 1 : 0;
}

int RenameOver(const WChar* from, const WChar* to) noexcept {
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(from, to, kFlags)) return 0;
  if (::GetLastError() != ERROR_ACCESS_DENIED) return Fail();
  // The file at `to` is open (with delete sharing, as this library opens
  // files): it is moved away under a name of its own, `from` takes its
  // place, and the old file goes once its last handle is closed.
  try {
    std::wstring away(to);
    away += L".old-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount());
    if (!::MoveFileExW(to, away.c_str(), MOVEFILE_WRITE_THROUGH)) return Fail();
    if (!::MoveFileExW(from, to, kFlags)) {
      const int result = Fail();
      ::MoveFileExW(away.c_str(), to, kFlags);  // put the old file back
      return result;
    }
    ::DeleteFileW(away.c_str());
    return 0;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

int RemoveFile(const WChar* path) noexcept {
  if (!::DeleteFileW(path)) return Fail();
  return 0;
}

namespace {

// The token's user and default owner, in one buffer each.
struct ProcessSids {
  std::vector<unsigned char> user;
  std::vector<unsigned char> owner;
};

bool TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part, std::vector<unsigned char>& into) {
  DWORD size = 0;
  ::GetTokenInformation(token, part, nullptr, 0, &size);
  if (size == 0) return false;
  into.resize(size);
  return ::GetTokenInformation(token, part, into.data(), size, &size) != 0;
}

bool GetProcessSids(ProcessSids& sids) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const bool known =
      TokenPart(token, TokenUser, sids.user) && TokenPart(token, TokenOwner, sids.owner);
  ::CloseHandle(token);
  return known;
}

PSID UserSid(const ProcessSids& sids) {
  return reinterpret_cast<const TOKEN_USER*>(sids.user.data())->User.Sid;
}

PSID DefaultOwnerSid(const ProcessSids& sids) {
  return reinterpret_cast<const TOKEN_OWNER*>(sids.owner.data())->Owner;
}

int HandleOwnedByProcessUser(HANDLE handle) {
  try {
    ProcessSids sids;
    if (!GetProcessSids(sids)) return -1;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                           &owner, nullptr, nullptr, nullptr, &descriptor);
    // A volume that keeps no owners (FAT) has no other user's file to protect.
    if (status == ERROR_NOT_SUPPORTED || status == ERROR_INVALID_FUNCTION) return 1;
    if (status != ERROR_SUCCESS) return -1;
    const bool mine = owner == nullptr || ::EqualSid(owner, UserSid(sids)) ||
                      ::EqualSid(owner, DefaultOwnerSid(sids));
    ::LocalFree(descriptor);
    return mine ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace

int FileOwnedByProcessUser(int descriptor) noexcept {
  return HandleOwnedByProcessUser(HandleOf(descriptor));
}

bool ProcessUserTag(char* buffer, std::size_t size) noexcept {
  try {
    ProcessSids sids;
    if (!GetProcessSids(sids)) return false;
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(UserSid(sids), &text)) return false;
    const int n = std::snprintf(buffer, size, "%s", text);
    ::LocalFree(text);
    return n > 0 && static_cast<std::size_t>(n) < size;
  } catch (...) {
    return false;
  }
}

int LinkOpenFile(int descriptor, const WChar* path, const WChar* name) noexcept {
  (void)descriptor;  // Windows links by name; the caller holds the file's lock
  if (::CreateHardLinkW(name, path, nullptr)) return 0;
  return Fail();
}

int ForEachOwnFile(const WChar* folder, const WChar* prefix,
                   void (*visit)(void* context, const WChar* name), void* context) noexcept {
  try {
    std::wstring base(folder);
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((base + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : Fail();
    }
    std::vector<std::wstring> names;
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      const HANDLE file =
          ::CreateFileW((base + found.cFileName).c_str(), READ_CONTROL,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      const int mine = HandleOwnedByProcessUser(file);
      ::CloseHandle(file);
      if (mine == 1) names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& name : names) visit(context, name.c_str());
    return 0;
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

}  // namespace tl::kestrel::platform
