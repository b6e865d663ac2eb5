// SPDX-License-Identifier: MIT
#include "osdep/path.h"

#include <cerrno>
#include <cwctype>

#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"
#include "osdep/WChar.h"
#include "osdep/platform/folders.h"

namespace tl::kestrel::osdep {
namespace {

constexpr const char* kSourceFile = "osdep\\path";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kMakeExists = 405;
constexpr int kMakeNoParent = 407;
constexpr int kMakeFailed = 414;
constexpr int kNotAbsolute = 492;
constexpr int kNullPath = 495;
constexpr int kNoSeparator = 519;
constexpr int kDotPrefix = 550;
constexpr int kUntrusted = 560;
}  // namespace site

WChar Separator(PathStyle style) { return style == PathStyle::Windows ? WChar('\\') : WChar('/'); }

// A drive letter: what the C runtime's wide character test calls alphabetic.
bool IsLetter(WChar unit) { return std::iswalpha(static_cast<std::wint_t>(unit)) != 0; }

// One or two letters followed by a colon at the start of `path`: the index
// just past the colon, else 0. `path` is NUL-terminated.
std::size_t DriveLength(const WChar* path) {
  if (!IsLetter(path[0])) return 0;
  if (path[1] == ':') return 2;
  if (IsLetter(path[1]) && path[2] == ':') return 3;
  return 0;
}

// Index of the last `unit` in `text`, or npos.
std::size_t FindLast(const DLLWString& text, WChar unit) {
  for (std::size_t i = text.length(); i > 0; --i)
    if (text[i - 1] == unit) return i - 1;
  return DLLWString::npos;
}

class NativeDirectoryOps : public DirectoryOps {
 public:
  bool IsFolder(const DLLWString& path) override {
    const std::uint32_t attributes = platform::GetFileAttributes(path.c_str());
    return attributes != platform::kInvalidFileAttributes &&
           (attributes & platform::kFileAttributeDirectory) != 0;
  }
  void Make(const DLLWString& path) override { MakeDirectory(path.c_str()); }
  FolderKind Inspect(const DLLWString& path) override {
    switch (platform::InspectFolder(path.c_str())) {
      case platform::FolderState::kMissing:
        return FolderKind::Missing;
      case platform::FolderState::kTrusted:
        return FolderKind::Trusted;
      case platform::FolderState::kNotFolder:
        return FolderKind::NotFolder;
      case platform::FolderState::kLink:
        return FolderKind::Link;
      case platform::FolderState::kOtherOwner:
        return FolderKind::OtherOwner;
      case platform::FolderState::kOpenToAll:
        return FolderKind::OpenToAll;
    }
    return FolderKind::OtherOwner;
  }
};

// Makes the folder `prefix` unless it is one already. When another process
// made it first, it is tested again: only something that is not a folder
// stops the walk.
void MakeUnlessFolder(DirectoryOps& ops, const DLLWString& prefix) {
  try {
    ops.Make(prefix);
  } catch (const exception::ObjectAlreadyExists&) {
    if (!ops.IsFolder(prefix)) throw;
  }
}

// A prefix on the checked road: made when missing (and looked at again,
// whoever made it), then followed only when trusted.
void WalkCheckedPrefix(DirectoryOps& ops, const DLLWString& prefix) {
  FolderKind kind = ops.Inspect(prefix);
  if (kind == FolderKind::Missing) {
    try {
      ops.Make(prefix);
    } catch (const exception::ObjectAlreadyExists&) {
      // Made (or planted) by someone else meanwhile: looked at below.
    }
    kind = ops.Inspect(prefix);
    if (kind == FolderKind::Missing)
      throw WithLocation(exception::AccessDenied(prefix), kSourceFile, site::kMakeFailed);
  }
  if (kind == FolderKind::NotFolder)
    throw WithLocation(exception::ObjectAlreadyExists(), kSourceFile, site::kMakeExists);
  if (kind != FolderKind::Trusted)
    throw WithLocation(exception::UntrustedFolder(prefix, kind), kSourceFile, site::kUntrusted);
}

}  // namespace

DLLWString FileNamePart(const DLLWString& path) { return FileNamePart(path, NativePathStyle); }

DLLWString FileNamePart(const DLLWString& path, PathStyle style) {
  if (style == PathStyle::Windows) {
    const std::size_t drive = DriveLength(path.c_str());
    if (drive != 0 && drive == path.length()) return DLLWString();
  }
  const std::size_t last = FindLast(path, Separator(style));
  if (last == DLLWString::npos) return path;
  return path.substr(last + 1);
}

bool IsAbsolutePath(const WChar* path) { return IsAbsolutePath(path, NativePathStyle); }

bool IsAbsolutePath(const WChar* path, PathStyle style) {
  if (path == nullptr) return false;
  if (style == PathStyle::Posix) return path[0] == '/';
  if (path[0] == '\\' && path[1] == '\\') return true;
  const std::size_t drive = DriveLength(path);
  return drive != 0 && path[drive] == '\\';
}

DLLWString JoinPath(const DLLWString& first, const DLLWString& second) {
  return JoinPath(first, second, NativePathStyle);
}

DLLWString JoinPath(const DLLWString& first, const DLLWString& second, PathStyle style) {
  if (first.empty() || IsAbsolutePath(second.c_str(), style)) return second;
  const WChar separator = Separator(style);
  DLLWString joined(first);
  if (first[first.length() - 1] != separator) joined.append(1, separator);
  joined += second;
  return joined;
}

DirectoryOps::~DirectoryOps() = default;

FolderKind DirectoryOps::Inspect(const DLLWString& path) {
  return IsFolder(path) ? FolderKind::Trusted : FolderKind::Missing;
}

void CreateDirectories(const WChar* path) {
  NativeDirectoryOps ops;
  CreateDirectories(path, NativePathStyle, ops, DLLWString::npos);
}

void CreateDirectories(const WChar* path, std::size_t checkedFrom) {
  NativeDirectoryOps ops;
  CreateDirectories(path, NativePathStyle, ops, checkedFrom);
}

void CreateDirectories(const WChar* path, PathStyle style, DirectoryOps& ops) {
  CreateDirectories(path, style, ops, DLLWString::npos);
}

void CreateDirectories(const WChar* path, PathStyle style, DirectoryOps& ops,
                       std::size_t checkedFrom) {
  if (path == nullptr)
    throw WithLocation(exception::InvalidArgument(), kSourceFile, site::kNullPath);
  if (!IsAbsolutePath(path, style))
    throw WithLocation(exception::InvalidArgument(), kSourceFile, site::kNotAbsolute);

  const WChar separator = Separator(style);
  DLLWString copy(path);
  const std::size_t last = FindLast(copy, separator);
  if (last == DLLWString::npos)
    throw WithLocation(exception::InvalidArgument(), kSourceFile, site::kNoSeparator);
  copy = copy.substr(0, last + 1);

  // A \\host\share head is not creatable: its first prefixes (\ and \\host)
  // are skipped and walking starts with the share.
  std::size_t skipThrough = 0;
  if (style == PathStyle::Windows && copy.length() >= 2 && copy[0] == '\\' && copy[1] == '\\') {
    const std::size_t hostEnd = copy.find(separator, 2);
    skipThrough = hostEnd == DLLWString::npos ? copy.length() : hostEnd;
  }

  const std::size_t first = copy.find(separator);
  // Each prefix ends just before a separator after the first; the last one is
  // the whole copy with its final separator.
  for (std::size_t end = first + 1; end <= copy.length(); ++end) {
    if (end < copy.length() && copy[end] != separator) continue;
    if (end < copy.length() && end <= skipThrough) continue;
    const DLLWString prefix = copy.substr(0, end);
    if (prefix[prefix.length() - 1] == '.')
      throw WithLocation(exception::InvalidArgument(), kSourceFile, site::kDotPrefix);
    if (!IsAbsolutePath(prefix.c_str(), style)) {
      ops.Make(prefix);
    } else if (prefix.length() >= checkedFrom) {
      WalkCheckedPrefix(ops, prefix);
    } else if (!ops.IsFolder(prefix)) {
      MakeUnlessFolder(ops, prefix);
    }
  }
}

void MakeDirectory(const WChar* path) {
  if (platform::MakeFolder(path) == 0) return;
  const int error = errno;
  if (error == EEXIST)
    throw WithLocation(exception::ObjectAlreadyExists(), kSourceFile, site::kMakeExists);
  if (error == ENOENT)
    throw WithLocation(exception::AccessDenied(DLLWString(path)), kSourceFile, site::kMakeNoParent);
  throw WithLocation(exception::AccessDenied(DLLWString(path)), kSourceFile, site::kMakeFailed);
}

}  // namespace tl::kestrel::osdep

namespace tl::kestrel::exception {

UntrustedFolder::UntrustedFolder(const DLLWString& path, osdep::FolderKind kind)
    : AccessDenied(path), m_path(path), m_kind(kind) {}
UntrustedFolder::~UntrustedFolder() = default;

const char* UntrustedFolder::GetReason() const noexcept {
  switch (m_kind) {
    case osdep::FolderKind::Link:
      return "is a link";
    case osdep::FolderKind::OtherOwner:
      return "belongs to another user";
    case osdep::FolderKind::OpenToAll:
      return "is writable by every user and not sticky";
    default:
      return "is not a folder to follow";
  }
}

}  // namespace tl::kestrel::exception
