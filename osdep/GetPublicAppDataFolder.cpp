// SPDX-License-Identifier: MIT
// GetPublicAppDataFolder, declared with the other path operations in path.h.
// It reads the registry, which itself loads libraries by path, so it lives
// apart from the path composition that the loader builds on.
#include "osdep/Exception.h"
#include "osdep/RegKey.h"
#include "osdep/WChar.h"
#include "osdep/path.h"
#include "osdep/platform/folders.h"

namespace tl::kestrel::osdep {

DLLWString GetPublicAppDataFolder() {
  try {
    RegKey key(LocalMachine, DLLWString(TL_W("Common\\Installer")), true, false, nullptr, nullptr);
    // Wide: a folder name must not lose a character that the process's code
    // page lacks (a daemon under the C locale, say) to a substitute.
    return key.QueryWideString(DLLWString(TL_W("TLPUBAPPDATADIR")));
  } catch (const exception::Exception&) {
    // No installer's setting: fall back on the shell's folder.
  }
  WChar buffer[platform::kFolderBufferSize] = {};
  if (platform::CommonAppDataFolder(buffer) != 0) return DLLWString();
  return JoinPath(DLLWString(buffer), DLLWString(TL_W("Tessaline")));
}

}  // namespace tl::kestrel::osdep
