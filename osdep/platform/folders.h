// SPDX-License-Identifier: MIT
#pragma once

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

// _wmkdir: 0 on success, else -1 with the reason in errno.
int MakeFolder(const WChar* path) noexcept;

// Size of the buffer CommonAppDataFolder fills, as the shell's MAX_PATH.
constexpr std::uint32_t kFolderBufferSize = 260;

// SHGetFolderPathA for the common application-data folder, SHGFP_TYPE_CURRENT:
// 0 with the NUL-terminated narrow path in `buffer`, else non-zero.
std::int32_t CommonAppDataFolder(char (&buffer)[kFolderBufferSize]) noexcept;

}  // namespace tl::kestrel::platform
