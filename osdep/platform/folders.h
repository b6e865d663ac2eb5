// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "osdep/WChar.h"

// Folders of the file system and the shell's common application-data folder.
namespace tl::kestrel::platform {

constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;

// GetFileAttributesW: kInvalidFileAttributes when `path` does not exist (or
// cannot be examined), else attribute bits with kFileAttributeDirectory for a
// folder.
std::uint32_t GetFileAttributes(const WChar* path) noexcept;

// _wmkdir: 0 on success, else -1 with the reason in errno. On Linux the new
// folder is made mode 1777 (every user may add files, only a file's owner may
// remove or rename it, as in /tmp), whatever the umask: the library makes
// folders only on the way to files that all users share. A path that no
// file-system name can hold fails with EILSEQ.
int MakeFolder(const WChar* path) noexcept;

// What a folder on the way to a file that other users share is, seen without
// following a link at its name.
enum class FolderState {
  kMissing,     // nothing of that name (or it cannot be examined)
  kTrusted,     // a folder that may be followed
  kNotFolder,   // a file or anything else that is not a folder
  kLink,        // a symbolic link, or on Windows any reparse point
  kOtherOwner,  // owned by another user: neither this one nor root (Windows:
                // neither this user nor Administrators or SYSTEM)
  kOpenToAll,   // writable by every user without the sticky bit (Linux only)
};

// lstat (GetFileAttributesW and the owner from GetNamedSecurityInfoW) of
// `path`, as above.
FolderState InspectFolder(const WChar* path) noexcept;

// True when `path` can be handed to the file system as it is: always on
// Windows, where paths stay wide; on Linux when it is whole UTF-16 (no
// unpaired surrogate), which then becomes the UTF-8 file name.
bool CanNameFile(const WChar* path) noexcept;

// The NUL-terminated file-system name `name` (a path the system gave, such
// as the program's own) as wide text: on Linux its UTF-8 decoded whatever the
// locale, the inverse of the mapping above; on Windows the narrow code page.
// Writes at most `room` units to `out` (which may be null when `room` is 0)
// and returns the units the whole name needs, or kNotAName when its bytes
// are no name in that encoding.
constexpr std::size_t kNotAName = static_cast<std::size_t>(-1);
std::size_t FileSystemNameToWide(const char* name, WChar* out, std::size_t room) noexcept;

// Size of the buffer CommonAppDataFolder fills, as the shell's MAX_PATH.
constexpr std::uint32_t kFolderBufferSize = 260;

// SHGetFolderPathW for the common application-data folder, SHGFP_TYPE_CURRENT:
// 0 with the NUL-terminated wide path in `buffer`, else non-zero.
std::int32_t CommonAppDataFolder(WChar (&buffer)[kFolderBufferSize]) noexcept;

}  // namespace tl::kestrel::platform
