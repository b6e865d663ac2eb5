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

std::size_t FolderOf(RootId root, char* buffer, std::size_t size) {
  std::size_t length = 0;
  // Appends `text`; past the buffer's end only the length grows.
  auto append = [&](const char* text) {
    for (; *text != '\0'; ++text, ++length)
      if (length + 1 < size) buffer[length] = *text;
  };
  const FolderVariables variables = ReadVariables();
  const char* relocated = variables.root;
  const bool user = root == kCurrentUser;
  if (relocated != nullptr && *relocated != '\0') {
    append(relocated);
    append(user ? "/user" : "/machine");
  } else if (!user) {
    append("/etc/tessaline");
  } else {
    const char* config = variables.config;
    if (config != nullptr && config[0] == '/') {
      append(config);
      append("/tessaline");
    } else {
      const char* home = variables.home;
      std::string listed;
      if (home == nullptr || *home == '\0') {
        listed = PasswdHome();
        if (listed.empty()) return 0;
        home = listed.c_str();
      }
      append(home);
      append("/.config/tessaline");
    }
  }
  if (size != 0) buffer[length < size ? length : size - 1] = '\0';
  return length;
}

std::string FolderOf(RootId root) {
  char buffer[512];
  const std::size_t length = FolderOf(root, buffer, sizeof buffer);
  if (length < sizeof buffer) return std::string(buffer, length);
  std::string folder(length, '\0');
  while (true) {  // the environment may change between the calls
    const std::size_t now = FolderOf(root, folder.data(), folder.size() + 1);
    const bool fitted = now <= folder.size();
    folder.resize(now);
    if (fitted) return folder;
  }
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
