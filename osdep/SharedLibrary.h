// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"
#include "osdep/path.h"

namespace tl::kestrel::osdep {

/// A dynamic library loaded by name for the life of the object. A failed load
/// is silent: the first GetSymbol without noThrow reports it.
class KESTREL_API SharedLibrary {
 public:
  /// Loads `name` after normalisation (see NormalizeLibraryName). An empty name
  /// loads nothing. `useWideLoader` loads with the wide-text loader (altered
  /// search path) instead of the narrow one; both are the same call on Linux.
  SharedLibrary(const DLLWString& name, bool unloadOnDestroy, bool useWideLoader);
  /// Unloads the library when `unloadOnDestroy` was given.
  virtual ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  /// The address of the entry point `symbol`, or null. When nothing is loaded:
  /// null with noThrow, else WinError "library not loaded" (9999) from
  /// "osdep\SharedLibrary" line 157. When the entry point is missing: null with
  /// noThrow, else WinError from line 167 with the loader's error (on Linux 127
  /// and the loader's own text). A wide name is converted with code page 0.
  void* GetSymbol(const DLLString& symbol, bool noThrow);
  /// The same for a UTF-16 name.
  void* GetSymbol(const DLLWString& symbol, bool noThrow);
  /// A narrow literal name, "name" (it converts to both string types, so it
  /// needs a form of its own).
  void* GetSymbol(const char* symbol, bool noThrow) {
    return GetSymbol(DLLString(symbol), noThrow);
  }
  /// A wide literal name, TL_W("name").
  void* GetSymbol(const WChar* symbol, bool noThrow) {
    return GetSymbol(DLLWString(symbol), noThrow);
  }

  /// The name after normalisation.
  const DLLWString& GetName() const noexcept { return name; }
  /// Whether a library is loaded.
  bool IsLoaded() const noexcept { return handle != nullptr; }

 private:
  DLLWString name;
  void* handle;
  bool unloadOnDestroy;
  /// Which loader the constructor used; kept with the rest of the state.
  [[maybe_unused]] bool useWideLoader;
};

/// Why the calling thread's last load by a SharedLibrary failed, for a caller
/// that wants to say more than "library not loaded": the loader's error
/// number (on Linux 126, the Windows number for a module that cannot be
/// found) with the loader's own text on Linux and the system's message for
/// the number on Windows. Meaningful only right after a load failed.
KESTREL_API WinError LastLoadFailure();

/// The library name the loader is given: an empty name stays empty; otherwise
/// when the last component (FileNamePart under `style`) is not empty and holds
/// no ".", the platform's suffix is appended (".dll" under the Windows rules,
/// ".so" under the Posix ones); else the name is kept.
KESTREL_API DLLWString NormalizeLibraryName(const DLLWString& name,
                                            PathStyle style = NativePathStyle);

}  // namespace tl::kestrel::osdep
