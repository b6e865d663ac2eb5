// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: which folder keeps which root of the
// settings store (see RegistryStore.h).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "osdep/posix/FolderWatch.h"
#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

// The home folder of the user database, for a process without HOME.
std::string PasswdHome() {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return std::string();
}

// True when no store file of `folder` is a link: a symbolic one (whose
// target may change unseen) or a second name of a file elsewhere.
bool HoldsNoLinks(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return false;
  bool plain = true;
  while (const dirent* entry = ::readdir(directory)) {
    if (!IsStoreFileName(entry->d_name)) continue;
    struct stat status;
    plain = plain &&
            ::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(status.st_mode) && status.st_nlink == 1;
  }
  ::closedir(directory);
  return plain;
}

// The watch on a folder (the machine's, the user's) and whether its stamps
// can be trusted.
struct Watched {
  std::mutex mutex;
  FolderWatch watch;
  bool exact = false;
};
Watched g_watched[2];

// A child shares the parent's descriptors, and with them the events: it
// opens its own.
void ForgetWatchesInChild() {
  for (Watched& watched : g_watched) watched.watch.Forget();
}

}  // namespace

std::uint64_t FolderStamp(RootId root) noexcept {
  try {
    const std::string folder = FolderOf(root);
    Watched& watched = g_watched[root == kCurrentUser ? 1 : 0];
    std::lock_guard<std::mutex> hold(watched.mutex);
    static const int registered = pthread_atfork(nullptr, nullptr, ForgetWatchesInChild);
    (void)registered;
    bool changed = false;
    const std::uint64_t stamp = watched.watch.Look(folder, changed);
    // A missing folder holds no files, and so no links.
    if (changed) watched.exact = !watched.watch.FolderFound() || HoldsNoLinks(folder);
    return watched.exact ? stamp : 0;
  } catch (...) {
    return 0;
  }
}

std::string FolderOf(RootId root) {
  const bool user = root == kCurrentUser;
  const char* relocated = std::getenv("TESSALINE_REGISTRY_ROOT");
  if (relocated != nullptr && *relocated != '\0')
    return std::string(relocated) + (user ? "/user" : "/machine");
  if (!user) return "/etc/tessaline";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tessaline";
  const char* variable = std::getenv("HOME");
  std::string home = variable != nullptr ? variable : "";
  if (home.empty()) home = PasswdHome();
  return home.empty() ? home : home + "/.config/tessaline";
}

}  // namespace tl::kestrel::platform::store
