// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// Which rules a path operation follows. Windows: the backslash is the only
// separator (the forward slash is an ordinary character), drives and
// \\host\share names are absolute. Posix: "/" separates and an absolute path
// begins with "/". The overloads without a style follow the native rules.
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
constexpr PathStyle NativePathStyle = PathStyle::Windows;
#else
constexpr PathStyle NativePathStyle = PathStyle::Posix;
#endif

// The text after the last separator, or the whole path when it has none.
// Windows: a bare drive (one or two letters and a colon) gives empty text.
KESTREL_API DLLWString FileNamePart(const DLLWString& path);
KESTREL_API DLLWString FileNamePart(const DLLWString& path, PathStyle style);

// Windows: true for \\ at the start, or one or two letters, a colon and a
// backslash. Posix: true for a leading "/". False for null and empty text.
KESTREL_API bool IsAbsolutePath(const WChar* path);
KESTREL_API bool IsAbsolutePath(const WChar* path, PathStyle style);

// `second` alone when it is absolute or `first` is empty; otherwise `first`,
// one separator unless `first` already ends with one, and `second`.
KESTREL_API DLLWString JoinPath(const DLLWString& first, const DLLWString& second);
KESTREL_API DLLWString JoinPath(const DLLWString& first, const DLLWString& second, PathStyle style);

// The folder operations CreateDirectories works through; tests give their own
// to check the walk under the Windows rules.
class KESTREL_API DirectoryOps {
 public:
  virtual ~DirectoryOps();
  // True when `path` exists and is a folder.
  virtual bool IsFolder(const DLLWString& path) = 0;
  // Creates the one folder `path`, throwing as MakeDirectory does.
  virtual void Make(const DLLWString& path) = 0;
};

// Creates every missing folder of an absolute path up to its last separator:
// the final component is a folder only when a separator follows it. Throws
// InvalidArgument from "osdep\path" line 495 (null), 492 (not absolute), 519
// (no separator) or 550 (a prefix ends with "."; folders made for shorter
// prefixes stay), and whatever MakeDirectory throws.
KESTREL_API void CreateDirectories(const WChar* path);
KESTREL_API void CreateDirectories(const WChar* path, PathStyle style, DirectoryOps& ops);

// Creates one folder. Throws ObjectAlreadyExists (line 405) when something of
// that name exists, AccessDenied with the path when the parent is missing
// (line 407) or for any other failure (line 414).
KESTREL_API void MakeDirectory(const WChar* path);

// The maker's public application-data folder: the installer's setting
// "TLPUBAPPDATADIR" under HKEY_LOCAL_MACHINE\Software\Tessaline\Common\Installer
// exactly as stored; without it, the machine's common application-data folder
// (/var/tmp on Linux) joined with "Tessaline"; empty text when neither exists.
KESTREL_API DLLWString GetPublicAppDataFolder();

}  // namespace tl::kestrel::osdep
