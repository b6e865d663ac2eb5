// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// Folders: GetFileAttributesW, the C runtime's _wmkdir, a folder's kind and
// owner seen without following a reparse point, and the shell's common
// application-data folder through SHGetFolderPathW.
#include "osdep/platform/folders.h"

#include <direct.h>

#include <memory>
#include <new>

#include "osdep/win32/WindowsSupport.h"

// <windows.h> maps GetFileAttributes to its narrow form; the seam's function
// of that name is this library's own.
#undef GetFileAttributes

namespace tl::kestrel::platform {

static_assert(kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES &&
                  kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY,
              "attribute values are the system's");
static_assert(kFolderBufferSize == MAX_PATH, "the shell's folder buffer is MAX_PATH");

namespace {

// Closes a handle of the system when it goes out of scope.
struct HandleCloser {
  void operator()(void* handle) const noexcept { ::CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// True when `owner` is this process's user, the Administrators group (the
// owner of what an elevated administrator creates) or SYSTEM.
bool IsTrustedOwner(PSID owner) {
  if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
      ::IsWellKnownSid(owner, WinLocalSystemSid)) {
    return true;
  }
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return false;
  const ScopedHandle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
  if (!buffer || !::GetTokenInformation(rawToken, TokenUser, buffer.get(), size, &size))
    return false;
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
  return ::EqualSid(owner, user->User.Sid) != FALSE;
}

}  // namespace

std::uint32_t GetFileAttributes(const WChar* path) noexcept { return ::GetFileAttributesW(path); }

int MakeFolder(const WChar* path) noexcept { return ::_wmkdir(path); }

FolderState InspectFolder(const WChar* path) noexcept {
  // The folder itself, not what a reparse point (a junction, a link) at its
  // name leads to; backup semantics open a folder at all.
  const HANDLE raw =
      ::CreateFileW(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return FolderState::kMissing;
    // Something is there that cannot be opened: not a folder to follow.
    return ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ? FolderState::kMissing
                                                                 : FolderState::kOtherOwner;
  }
  const ScopedHandle folder(raw);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(raw, &info)) return FolderState::kOtherOwner;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FolderState::kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderState::kNotFolder;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(raw, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return FolderState::kOtherOwner;
  }
  const bool trusted = owner != nullptr && IsTrustedOwner(owner);
  ::LocalFree(descriptor);
  return trusted ? FolderState::kTrusted : FolderState::kOtherOwner;
}

bool CanNameFile(const WChar* path) noexcept { return path != nullptr; }

std::size_t FileSystemNameToWide(const char* name, WChar* out, std::size_t room) noexcept {
  if (name == nullptr || name[0] == '\0') return 0;
  const int needed = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (needed <= 0) return kNotAName;
  const std::size_t units = static_cast<std::size_t>(needed) - 1;  // the NUL not counted
  if (room > units) ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, out, needed);
  return units;
}

std::int32_t CommonAppDataFolder(WChar (&buffer)[kFolderBufferSize]) noexcept {
  // No owner window, no access token, the folder's current location.
  const HRESULT result =
      ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return static_cast<std::int32_t>(result);  // S_OK is 0; anything else is a failure
}

}  // namespace tl::kestrel::platform
