// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: dlopen, dlsym and dlclose.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

#include "osdep/platform/dynlib.h"
#include "osdep/posix/NarrowText.h"

namespace tl::kestrel::platform {
namespace {

// The loader's text for this thread's last failed look-up and load.
thread_local char t_missingSymbolText[512];
thread_local char t_loadFailureText[512];

constexpr std::uint32_t kErrorProcedureNotFound = 127;
constexpr std::uint32_t kErrorModuleNotFound = 126;

void Keep(char (&kept)[512], const char* text) {
  std::strncpy(kept, text, sizeof kept - 1);
  kept[sizeof kept - 1] = '\0';
}

}  // namespace

void* LoadLibraryNarrow(const char* name) noexcept {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* text = ::dlerror();
    Keep(t_loadFailureText, text != nullptr ? text : "the library cannot be loaded");
  }
  return library;
}

void* LoadLibraryWide(const WChar* name) noexcept {
  try {
    return LoadLibraryNarrow(NarrowText(name).c_str());
  } catch (...) {
    Keep(t_loadFailureText, "the name cannot be given to the loader");
    return nullptr;
  }
}

// The library's own entry points only, as on Windows: dlsym also searches
// the libraries it depends on, whose entry points are refused here.
void* FindSymbol(void* library, const char* name) noexcept {
  ::dlerror();  // forget any earlier failure
  void* address = ::dlsym(library, name);
  if (address == nullptr) {
    const char* text = ::dlerror();
    if (text == nullptr) text = "symbol has a null address";
    Keep(t_missingSymbolText, text);
    return nullptr;
  }
  struct link_map* own = nullptr;
  struct link_map* holder = nullptr;
  Dl_info where;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &own) == 0 &&
      ::dladdr1(address, &where, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) != 0 &&
      holder != nullptr && holder != own) {
    std::snprintf(t_missingSymbolText, sizeof t_missingSymbolText,
                  "%s: undefined symbol: %s (only %s has it)", own->l_name, name,
                  holder->l_name[0] != '\0' ? holder->l_name : "the program");
    return nullptr;
  }
  return address;
}

LoaderError MissingSymbolError() { return {kErrorProcedureNotFound, t_missingSymbolText}; }

LoaderError LoadFailureError() { return {kErrorModuleNotFound, t_loadFailureText}; }

void FreeLibrary(void* library) noexcept { ::dlclose(library); }

}  // namespace tl::kestrel::platform
