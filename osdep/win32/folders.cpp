// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// Folders: GetFileAttributesW, the C runtime's _wmkdir, and the shell's
// common application-data folder through SHGetFolderPathA.
#include "osdep/platform/folders.h"

#include <direct.h>

#include "osdep/win32/WindowsSupport.h"

// <windows.h> maps GetFileAttributes to its narrow form; the seam's function
// of that name is this library's own.
#undef GetFileAttributes

namespace tl::kestrel::platform {

static_assert(kInvalidFileAttributes == INVALID_FILE_ATTRIBUTES &&
                  kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY,
              "attribute values are the system's");
static_assert(kFolderBufferSize == MAX_PATH, "the shell's folder buffer is MAX_PATH");

std::uint32_t GetFileAttributes(const WChar* path) noexcept { return ::GetFileAttributesW(path); }

int MakeFolder(const WChar* path) noexcept { return ::_wmkdir(path); }

std::int32_t CommonAppDataFolder(char (&buffer)[kFolderBufferSize]) noexcept {
  // No owner window, no access token, the folder's current location.
  const HRESULT result =
      ::SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return static_cast<std::int32_t>(result);  // S_OK is 0; anything else is a failure
}

}  // namespace tl::kestrel::platform
