#pragma once

#include "osdep/OSException.h"
#include "osdep/WChar.h"

// Loading dynamic libraries and finding their entry points, after
// LoadLibraryA, LoadLibraryExW, GetProcAddress and FreeLibrary.
namespace tl::kestrel::platform {

// LoadLibraryA: the library's handle, or null when it cannot be loaded.
void* LoadLibraryNarrow(const char* name) noexcept;
// LoadLibraryExW with no file handle and LOAD_WITH_ALTERED_SEARCH_PATH.
void* LoadLibraryWide(const WChar* name) noexcept;
// GetProcAddress: the entry point's address, or null when it is missing.
void* FindSymbol(void* library, const char* name) noexcept;
// The error of the calling thread's last FindSymbol that found nothing, as
// the loader reports it: on Windows the last error with its system text; on
// Linux 127 (the Windows number for a missing procedure) with the loader's
// own text.
osdep::WinError MissingSymbolError();
// FreeLibrary.
void FreeLibrary(void* library) noexcept;

}  // namespace tl::kestrel::platform
