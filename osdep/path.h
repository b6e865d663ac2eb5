// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/AccessDenied.h"
#include "osdep/DLLString.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// Which rules a path operation follows. Windows: the backslash is the only
/// separator (the forward slash is an ordinary character), drives and
/// \\host\share names are absolute. Posix: "/" separates and an absolute path
/// begins with "/". The overloads without a style follow the native rules.
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
constexpr PathStyle NativePathStyle = PathStyle::Windows;
#else
constexpr PathStyle NativePathStyle = PathStyle::Posix;
#endif

/// The text after the last separator, or the whole path when it has none.
/// Windows: a bare drive (one or two letters and a colon) gives empty text.
KESTREL_API DLLWString FileNamePart(const DLLWString& path);
KESTREL_API DLLWString FileNamePart(const DLLWString& path, PathStyle style);

/// Windows: true for \\ at the start, or one or two letters, a colon and a
/// backslash. Posix: true for a leading "/". False for null and empty text.
KESTREL_API bool IsAbsolutePath(const WChar* path);
KESTREL_API bool IsAbsolutePath(const WChar* path, PathStyle style);

/// `second` alone when it is absolute or `first` is empty; otherwise `first`,
/// one separator unless `first` already ends with one, and `second`.
KESTREL_API DLLWString JoinPath(const DLLWString& first, const DLLWString& second);
KESTREL_API DLLWString JoinPath(const DLLWString& first, const DLLWString& second, PathStyle style);

/// What a folder on the way to a file that other users share is, seen without
/// following a link at its name.
enum class FolderKind {
  Missing,     // nothing of that name
  Trusted,     // a folder owned by this user or by root (Windows: by this
               // user, Administrators or SYSTEM) that no other user can empty
  NotFolder,   // a file or anything else that is not a folder
  Link,        // a symbolic link (Windows: any reparse point, a junction too)
  OtherOwner,  // a folder owned by anyone else
  OpenToAll,   // writable by every user without the sticky bit (Linux)
};

/// The folder operations CreateDirectories works through; tests give their own
/// to check the walk under the Windows rules.
class KESTREL_API DirectoryOps {
 public:
  virtual ~DirectoryOps();
  /// True when `path` exists and is a folder.
  virtual bool IsFolder(const DLLWString& path) = 0;
  /// Creates the one folder `path`, throwing as MakeDirectory does.
  virtual void Make(const DLLWString& path) = 0;
  /// What `path` is, without following a link; by default Trusted for a
  /// folder (IsFolder) and Missing otherwise.
  virtual FolderKind Inspect(const DLLWString& path);
};

/// Creates every missing folder of an absolute path up to its last separator:
/// the final component is a folder only when a separator follows it. A folder
/// that another process makes at the same moment (the name exists when it is
/// to be made) is tested again and the walk goes on. Throws
/// InvalidArgument from "osdep\path" line 495 (null), 492 (not absolute), 519
/// (no separator) or 550 (a prefix ends with "."; folders made for shorter
/// prefixes stay), ObjectAlreadyExists (line 405) where something other than
/// a folder has the name, and whatever MakeDirectory throws.
///
/// The prefixes at least `checkedFrom` units long are the road to a shared
/// file: each is looked at without following a link (Inspect) and followed
/// only when Trusted; a link, a folder of another owner or one open to all
/// throws UntrustedFolder (line 560), whose reason says which. The overloads
/// without `checkedFrom` check nothing.
KESTREL_API void CreateDirectories(const WChar* path);
KESTREL_API void CreateDirectories(const WChar* path, std::size_t checkedFrom);
KESTREL_API void CreateDirectories(const WChar* path, PathStyle style, DirectoryOps& ops);
KESTREL_API void CreateDirectories(const WChar* path, PathStyle style, DirectoryOps& ops,
                                   std::size_t checkedFrom);

/// Creates one folder. Throws ObjectAlreadyExists (line 405) when something of
/// that name exists, AccessDenied with the path when the parent is missing
/// (line 407) or for any other failure (line 414).
KESTREL_API void MakeDirectory(const WChar* path);

/// The maker's public application-data folder: the installer's setting
/// "TLPUBAPPDATADIR" under HKEY_LOCAL_MACHINE\Software\Tessaline\Common\Installer
/// exactly as stored, read as wide text (never narrowed through the process's
/// code page); without it, the machine's common application-data folder
/// (/var/tmp on Linux) joined with "Tessaline"; empty text when neither exists.
KESTREL_API DLLWString GetPublicAppDataFolder();

}  // namespace tl::kestrel::osdep

namespace tl::kestrel::exception {

/// A folder on the road to a shared file that is not followed: "Access
/// denied: " and the folder's path, with the reason apart.
class KESTREL_API UntrustedFolder : public AccessDenied {
 public:
  /// The folder `path`, refused for being of `kind`.
  UntrustedFolder(const DLLWString& path, osdep::FolderKind kind);
  /// A copy, path and message included.
  UntrustedFolder(const UntrustedFolder&) = default;
  ~UntrustedFolder() override;
  /// What the folder was found to be.
  osdep::FolderKind GetKind() const noexcept { return m_kind; }
  /// The folder's path.
  const DLLWString& GetPath() const noexcept { return m_path; }
  /// "is a link", "belongs to another user" or "is writable by every user
  /// and not sticky": what is wrong with the folder, in a few words.
  const char* GetReason() const noexcept;

 private:
  DLLWString m_path;
  osdep::FolderKind m_kind;
};

}  // namespace tl::kestrel::exception
