// SPDX-License-Identifier: MIT
// Only Linux and other posix code belongs in this file.
//
// The box is shown by a small helper program, tl-messagebox, in the folder
// KESTREL_HELPER_DIR relative to this library's own (libexec/tessaline/kestrel1 of
// the install; beside the library when not set). It is found through the
// library's own file name (not through PATH), started without a shell with
// the text and caption as its arguments, and waited for. Without a display,
// or when the helper could not show the box (no one can see Qt's offscreen
// or minimal platform, or the display cannot be opened), the text goes to
// standard error.

#include "osdep/platform/messagebox.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace tl::kestrel::osdep::platform {

namespace {

constexpr std::int32_t kIdOk = 1;
// The helper's exit status once its box was shown and closed.
constexpr int kHelperShown = 1;

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The helper's path: the folder of the file that holds this code.
std::string HelperPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ShowMessageBox), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string path = info.dli_fname;
  const std::string::size_type slash = path.rfind('/');
  path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
#ifdef KESTREL_HELPER_DIR
  path += "/" KESTREL_HELPER_DIR;
#endif
  return path + "/tl-messagebox";
}

void ToStandardError(const char* text, const char* caption) {
  std::fprintf(stderr, "%s\n%s\n", caption, text);
  std::fflush(stderr);
}

}  // namespace

std::int32_t ShowMessageBox(void* owner, const char* text, const char* caption,
                            std::uint32_t flags) {
  (void)owner;  // the helper's window has no owner
  (void)flags;  // the helper always shows one OK button with the warning icon
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  if (!HasDisplay()) {
    ToStandardError(text, caption);
    return kIdOk;
  }
  const std::string helper = HelperPath();
  if (helper.empty() || ::access(helper.c_str(), X_OK) != 0) {
    ToStandardError(text, caption);
    return kIdOk;
  }
  char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(text),
                  const_cast<char*>(caption), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ToStandardError(text, caption);
    return kIdOk;
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != kHelperShown) {
    ToStandardError(text, caption);
  }
  return kIdOk;
}

}  // namespace tl::kestrel::osdep::platform
