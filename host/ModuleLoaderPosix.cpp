// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: dlopen, dlsym and dlclose.
#include <dlfcn.h>

#include "host/ModuleLoader.h"

namespace tl::host::loader {
namespace {

std::string LastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown reason";
}

}  // namespace

void* Open(const std::string& path, std::string& reason) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) reason = LastError();
  return module;
}

void* Find(void* module, const char* name, std::string& reason) {
  dlerror();
  void* address = dlsym(module, name);
  if (address == nullptr) reason = LastError();
  return address;
}

void Close(void* module) { dlclose(module); }

}  // namespace tl::host::loader
