// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: keys created through the settings store
// are written to the created-keys file of their folder. Its folder may be
// writable by others: the file and its lock are opened without following a
// link, anything but a regular file there is refused (1016) and left alone,
// and a new file keeps the old one's mode and owner.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "osdep/platform/registry.h"
#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

constexpr char kCreatedKeysFile[] = "created-keys.reg";
// Taken by every process that creates keys in the folder ("." files are not
// store files).
constexpr char kLockFile[] = ".created-keys.lock";

std::int32_t ErrorOfErrno(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? kErrorAccessDenied
                                                               : kErrorRegistryIoFailed;
}

// Creates `folder` and its missing parents.
std::int32_t MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    if (::mkdir(folder.substr(0, end).c_str(), 0755) != 0 && errno != EEXIST)
      return ErrorOfErrno(errno);
    if (end == std::string::npos) break;
  }
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return kErrorRegistryIoFailed;
  return kErrorSuccess;
}

// Never write a file the store would refuse (the old one may have changed
// since it was checked).
bool Acceptable(RootId root, const std::string& text) {
  class Nothing : public ParseSink {
    bool OnKey(RootId, std::string_view) override { return false; }
    void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
  } nothing;
  return ParseRegistryFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                           AllowedRoots(root), nothing, nullptr);
}

// True when root made `status`'s file (its own, of one name) in a folder
// that `owner` shows to be another user's: the file is then given to that
// user, who would else be locked out of it.
bool GivesAway(const struct stat& status, const std::string& folder, struct stat& owner) {
  return ::geteuid() == 0 && status.st_uid == 0 && status.st_nlink == 1 &&
         ::stat(folder.c_str(), &owner) == 0 && owner.st_uid != 0;
}

// Opens and locks the folder's lock file, which every process that creates
// keys in that folder takes first: its descriptor (closing it lets the lock
// go), or -1 with the Windows error in `error`. Read-only is enough for the
// lock, so a lock file made by another user (root) locks no one out.
int LockFolder(const std::string& folder, std::int32_t& error) {
  const std::string path = folder + "/" + kLockFile;
  const int descriptor =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat status, owner;
  int locked = -1;
  if (descriptor != -1 && (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)))
    errno = ENXIO;  // not a regular file
  else if (descriptor != -1 && GivesAway(status, folder, owner) &&
           ::fchown(descriptor, owner.st_uid, owner.st_gid) != 0)
    locked = -1;  // errno tells why
  else
    while (descriptor != -1 && (locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
    }
  if (locked == 0) return descriptor;
  error = ErrorOfErrno(errno);
  if (descriptor != -1) ::close(descriptor);
  return -1;
}

// Removes the temporary files that killed writers left: under the lock, no
// writer has one.
void RemoveTemporaries(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return;
  const std::string prefix = std::string(".") + kCreatedKeysFile + ".";
  while (const dirent* entry = ::readdir(directory))
    if (std::string_view(entry->d_name).substr(0, prefix.size()) == prefix)
      ::unlinkat(::dirfd(directory), entry->d_name, 0);
  ::closedir(directory);
}

// A new file of a unique name in `folder`, made 0644 minus the umask: its
// descriptor, with its path in `path`; -1 on failure.
int CreateTemporary(const std::string& folder, std::string& path) {
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    path = folder + "/." + kCreatedKeysFile + ".";
    for (const unsigned char byte : random) path += "abcdefghijklmnopqrstuvwxyz012345"[byte % 32];
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor != -1 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Appends the key line to the created-keys file: the whole new file goes to
// a temporary file first and is then renamed into place, so a reader sees
// either the old file or the new one.
std::int32_t AppendKeyLine(const std::string& folder, RootId root, std::string_view path) {
  const std::string target = folder + "/" + kCreatedKeysFile;
  std::string text;
  struct stat status;
  std::vector<unsigned char> bytes;
  const int read = ReadStoreFile(target.c_str(), bytes, O_NOFOLLOW, &status);
  if (read != 0 && read != ENOENT) return read == -1 ? kErrorRegistryIoFailed : ErrorOfErrno(read);
  if (read == 0) {
    // Its text as the store reads it; a file in the ANSI code page keeps its bytes.
    std::string storage;
    std::string_view decoded;
    bool ansi = false;
    if (DecodeStoreFile(bytes.data(), bytes.size(), 0, storage, decoded, ansi) != nullptr) {
      if (!ansi) return kErrorBadDatabase;
      decoded = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    text.assign(decoded.data(), decoded.size());
  } else {
    text = "Windows Registry Editor Version 5.00\r\n";
  }
  if (text.empty() || text.back() != '\n') text += "\r\n";
  text += "\r\n[";
  text += kRootNames[root];
  text += '\\';
  text.append(path.data(), path.size());
  text += "]\r\n";
  if (!Acceptable(root, text)) return kErrorBadDatabase;

  RemoveTemporaries(folder);
  std::string temporary;
  const int descriptor = CreateTemporary(folder, temporary);
  if (descriptor == -1) return ErrorOfErrno(errno);
  // The old file's mode, and as root its owner (or a new file the folder's
  // owner's): a user's file stays theirs.
  struct stat made, owner = status;
  bool written = read != 0 || ::fchmod(descriptor, status.st_mode & 0777) == 0;
  if (written && ::geteuid() == 0 &&
      (read == 0 || (::fstat(descriptor, &made) == 0 && GivesAway(made, folder, owner))))
    written = ::fchown(descriptor, owner.st_uid, owner.st_gid) == 0;
  // A short write to a new file (a full disk) fails the whole.
  written = written &&
            ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(descriptor) == 0;
  const int writeError = errno;
  ::close(descriptor);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return ErrorOfErrno(error);
  }
  return kErrorSuccess;
}

}  // namespace

std::int32_t PersistKey(RootId root, std::string_view path,
                        const std::function<std::int32_t(bool& exists)>& recheck) {
  if (path.empty()) return kErrorInvalidParameter;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return kErrorInvalidParameter;
  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorFileNotFound;
  if (const std::int32_t made = MakeFolders(folder)) return made;
  // Reading the created-keys file, adding the key and renaming the new file
  // into place is one step for all processes: under the folder's lock, and
  // only for a key that the folder, read again under it, still lacks.
  std::int32_t result = kErrorSuccess;
  const int lock = LockFolder(folder, result);
  if (lock == -1) return result;
  bool exists = false;
  result = recheck(exists);
  if (result == kErrorSuccess && !exists) result = AppendKeyLine(folder, root, path);
  ::close(lock);
  return result;
}

}  // namespace tl::kestrel::platform::store
