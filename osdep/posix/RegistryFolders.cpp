// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: which folder keeps which root of the
// settings store (see RegistryStore.h).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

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

// The watch on a folder (the machine's, the user's) and the changes seen.
struct FolderWatch {
  std::mutex mutex;
  int descriptor = -1;
  int watch = -1;
  std::string folder;
  bool exact = false;
  std::uint64_t changes = 1;
};
FolderWatch g_watches[2];

// A child shares the parent's descriptors, and with them the events: it
// opens its own.
void ForgetWatchesInChild() {
  for (FolderWatch& watch : g_watches) {
    watch.descriptor = -1;
    watch.watch = -1;
    watch.folder.clear();
  }
}

}  // namespace

std::uint64_t FolderStamp(RootId root) noexcept {
  try {
    const std::string folder = FolderOf(root);
    FolderWatch& watch = g_watches[root == kCurrentUser ? 1 : 0];
    std::lock_guard<std::mutex> hold(watch.mutex);
    if (watch.descriptor == -1) {
      static const int registered = pthread_atfork(nullptr, nullptr, ForgetWatchesInChild);
      (void)registered;
      watch.descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (watch.descriptor == -1) return 0;
    }
    // Any event is a change; one that ends the watch (the folder went) or
    // another folder named starts a new watch.
    bool changed = false;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch.descriptor, events, sizeof events)) > 0;) {
      changed = true;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_IGNORED) != 0 && event->wd == watch.watch) watch.watch = -1;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (folder != watch.folder || watch.watch == -1) {
      changed = true;
      if (watch.watch != -1) ::inotify_rm_watch(watch.descriptor, watch.watch);
      watch.folder = folder;
      watch.watch = folder.empty()
                        ? -1
                        : ::inotify_add_watch(watch.descriptor, folder.c_str(),
                                              IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                                  IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
    if (watch.watch == -1) return 0;
    if (changed) {
      ++watch.changes;
      watch.exact = HoldsNoLinks(folder);
    }
    return watch.exact ? watch.changes : 0;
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
