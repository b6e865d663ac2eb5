#include "osdep/SharedLibrary.h"

#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/platform/dynlib.h"

namespace tl::kestrel::osdep {
namespace {

constexpr const char* kSourceFile = "osdep\\SharedLibrary";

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
    throw WithLocation(WinError(DLLString("library not loaded"), 9999), kSourceFile, 157);
  }
  void* address = platform::FindSymbol(handle, symbol.c_str());
  if (address != nullptr || noThrow) return address;
  throw WithLocation(platform::MissingSymbolError(), kSourceFile, 167);
}

void* SharedLibrary::GetSymbol(const DLLWString& symbol, bool noThrow) {
  return GetSymbol(DLLString(symbol), noThrow);
}

}  // namespace tl::kestrel::osdep
