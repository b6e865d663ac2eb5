// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: which folder keeps which root of the
// settings store (see RegistryStore.h).
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

// The variables that name the folders, found in one pass over the
// environment (as getenv finds them: the first of each name counts).
struct FolderVariables {
  const char* root = nullptr;    // TESSALINE_REGISTRY_ROOT
  const char* config = nullptr;  // XDG_CONFIG_HOME
  const char* home = nullptr;    // HOME
};

// The value of the entry `entry` when it is of the variable `prefix` ("NAME=").
template <std::size_t N>
void Match(const char* entry, const char (&prefix)[N], const char*& value) {
  if (value != nullptr) return;
  for (std::size_t i = 0; i + 1 < N; ++i)  // an entry ends at its NUL, before it differs
    if (entry[i] != prefix[i]) return;
  value = entry + N - 1;
}

FolderVariables ReadVariables() {
  FolderVariables found;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* e = *entry;
    if (e[0] == 'T')
      Match(e, "TESSALINE_REGISTRY_ROOT=", found.root);
    else if (e[0] == 'X')
      Match(e, "XDG_CONFIG_HOME=", found.config);
    else if (e[0] == 'H')
      Match(e, "HOME=", found.home);
  }
  return found;
}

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

}  // namespace

std::string FolderOf(RootId root) {
  const FolderVariables variables = ReadVariables();
  const bool user = root == kCurrentUser;
  if (variables.root != nullptr && *variables.root != '\0')
    return std::string(variables.root) + (user ? "/user" : "/machine");
  if (!user) return "/etc/tessaline";
  if (variables.config != nullptr && variables.config[0] == '/')
    return std::string(variables.config) + "/tessaline";
  std::string home = variables.home != nullptr ? variables.home : "";
  if (home.empty()) home = PasswdHome();
  return home.empty() ? home : home + "/.config/tessaline";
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
