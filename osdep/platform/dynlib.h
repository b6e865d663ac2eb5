// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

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

// Why a look-up found nothing: a Windows error number and the loader's own
// text. An empty text means the loader has none; the system's message for
// the number applies.
struct LoaderError {
  std::uint32_t code = 0;
  std::string text;
};
// The error of the calling thread's last FindSymbol that found nothing: on
// Windows the last error, without text; on Linux 127 (the Windows number for
// a missing procedure) with the loader's own text.
LoaderError MissingSymbolError();

// The error of the calling thread's last load that failed: on Windows the
// last error, without text; on Linux 126 (the Windows number for a module
// that cannot be found) with the loader's own text.
LoaderError LoadFailureError();

// FreeLibrary.
void FreeLibrary(void* library) noexcept;

}  // namespace tl::kestrel::platform
