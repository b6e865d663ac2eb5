// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: dlopen, dlsym and dlclose.
#include <dlfcn.h>

#include <cstring>

#include "osdep/platform/dynlib.h"
#include "osdep/posix/NarrowText.h"

namespace tl::kestrel::platform {
namespace {

// The loader's text for this thread's last failed look-up.
thread_local char t_missingSymbolText[512];

constexpr std::uint32_t kErrorProcedureNotFound = 127;

}  // namespace

void* LoadLibraryNarrow(const char* name) noexcept { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* LoadLibraryWide(const WChar* name) noexcept {
  try {
    return LoadLibraryNarrow(NarrowText(name).c_str());
  } catch (...) {
    return nullptr;
  }
}

void* FindSymbol(void* library, const char* name) noexcept {
  ::dlerror();  // forget any earlier failure
  void* address = ::dlsym(library, name);
  if (address == nullptr) {
    const char* text = ::dlerror();
    if (text == nullptr) text = "symbol has a null address";
    std::strncpy(t_missingSymbolText, text, sizeof t_missingSymbolText - 1);
    t_missingSymbolText[sizeof t_missingSymbolText - 1] = '\0';
  }
  return address;
}

LoaderError MissingSymbolError() { return {kErrorProcedureNotFound, t_missingSymbolText}; }

void FreeLibrary(void* library) noexcept { ::dlclose(library); }

}  // namespace tl::kestrel::platform
