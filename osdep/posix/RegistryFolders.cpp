// Linux and other POSIX systems only: which folder keeps which root of the
// settings store (see RegistryStore.h).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

constexpr char kRootVariable[] = "TESSALINE_REGISTRY_ROOT";

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return std::string();
}

}  // namespace

std::string FolderOf(RootId root) {
  const char* relocated = std::getenv(kRootVariable);
  const bool user = root == kCurrentUser;
  if (relocated != nullptr && *relocated != '\0')
    return std::string(relocated) + (user ? "/user" : "/machine");
  if (!user) return "/etc/tessaline";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tessaline";
  const std::string home = HomeFolder();
  if (home.empty()) return std::string();
  return home + "/.config/tessaline";
}

const char* RootText(RootId root) {
  switch (root) {
    case kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case kCurrentUser:
      return "HKEY_CURRENT_USER";
    case kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case kUsers:
      return "HKEY_USERS";
  }
  return "";
}

}  // namespace tl::kestrel::platform::store
