// Linux and other POSIX systems only: dlopen, dlsym and dlclose.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "osdep/platform/codepage.h"
#include "osdep/platform/dynlib.h"

namespace tl::kestrel::platform {
namespace {

// The loader's text for this thread's last failed look-up.
thread_local char t_missingSymbolText[512];

constexpr std::uint32_t kErrorProcedureNotFound = 127;

// The name in code page 0; empty when the converter refuses it.
std::string NarrowName(const WChar* name) {
  std::size_t count = 0;
  while (name[count] != WChar()) ++count;
  if (count == 0) return std::string();
  const std::size_t needed = WideToNarrow(0, name, count, nullptr, 0);
  if (needed == 0) return std::string();
  std::string narrow(needed, '\0');
  const std::size_t written = WideToNarrow(0, name, count, narrow.data(), needed);
  if (written == 0 || written > needed) return std::string();
  narrow.resize(written);
  return narrow;
}

}  // namespace

void* LoadLibraryNarrow(const char* name) noexcept { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* LoadLibraryWide(const WChar* name) noexcept {
  try {
    return LoadLibraryNarrow(NarrowName(name).c_str());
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
