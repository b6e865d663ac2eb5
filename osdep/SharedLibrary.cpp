// SPDX-License-Identifier: MIT
#include "osdep/SharedLibrary.h"

#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/platform/dynlib.h"

namespace tl::kestrel::osdep {
namespace {

constexpr const char* kSourceFile = "osdep\\SharedLibrary";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kNotLoaded = 157;
constexpr int kMissingSymbol = 167;
}  // namespace site

// The error number of a look-up in a library that did not load.
constexpr std::int32_t kErrorNotLoaded = 9999;

}  // namespace

DLLWString NormalizeLibraryName(const DLLWString& name, PathStyle style) {
  if (name.empty()) return name;
  const DLLWString component = FileNamePart(name, style);
  if (component.empty() || component.find('.') != DLLWString::npos) return name;
  const DLLWString suffix(style == PathStyle::Windows ? TL_W(".dll") : TL_W(".so"));
  return name + suffix;
}

SharedLibrary::SharedLibrary(const DLLWString& libraryName, bool unload, bool wide)
    : name(NormalizeLibraryName(libraryName)),
      handle(nullptr),
      unloadOnDestroy(unload),
      useWideLoader(wide) {
  if (this->name.empty()) return;
  if (wide) {
    handle = platform::LoadLibraryWide(this->name.c_str());
  } else {
    const DLLString narrow(this->name);  // code page 0
    handle = platform::LoadLibraryNarrow(narrow.c_str());
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle != nullptr && unloadOnDestroy) {
    platform::FreeLibrary(handle);
    handle = nullptr;
  }
}

void* SharedLibrary::GetSymbol(const DLLString& symbol, bool noThrow) {
  if (handle == nullptr) {
    if (noThrow) return nullptr;
    throw WithLocation(WinError(DLLString("library not loaded"), kErrorNotLoaded), kSourceFile,
                       site::kNotLoaded);
  }
  void* address = platform::FindSymbol(handle, symbol.c_str());
  if (address != nullptr || noThrow) return address;
  const platform::LoaderError error = platform::MissingSymbolError();
  if (error.text.empty())
    throw WithLocation(WinError(error.code), kSourceFile, site::kMissingSymbol);
  const WinError withText(DLLString(error.text.c_str()), static_cast<std::int32_t>(error.code));
  throw WithLocation(withText, kSourceFile, site::kMissingSymbol);
}

WinError LastLoadFailure() {
  const platform::LoaderError error = platform::LoadFailureError();
  if (error.text.empty()) return WinError(error.code);
  return WinError(DLLString(error.text.c_str()), static_cast<std::int32_t>(error.code));
}

void* SharedLibrary::GetSymbol(const DLLWString& symbol, bool noThrow) {
  return GetSymbol(DLLString(symbol), noThrow);
}

}  // namespace tl::kestrel::osdep
