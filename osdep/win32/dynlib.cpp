// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The system loader: LoadLibraryA, LoadLibraryExW with the altered search
// path, GetProcAddress and FreeLibrary.
#include "osdep/platform/dynlib.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

namespace {

// The loader's error for this thread's last look-up that found nothing, kept
// at once so that nothing called in between can replace the last error.
thread_local DWORD t_missingSymbolError = ERROR_PROC_NOT_FOUND;
thread_local DWORD t_loadFailureError = ERROR_MOD_NOT_FOUND;

void* Loaded(HMODULE library) {
  if (library == nullptr) t_loadFailureError = ::GetLastError();
  return library;
}

}  // namespace

void* LoadLibraryNarrow(const char* name) noexcept { return Loaded(::LoadLibraryA(name)); }

void* LoadLibraryWide(const WChar* name) noexcept {
  return Loaded(::LoadLibraryExW(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* FindSymbol(void* library, const char* name) noexcept {
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(library), name);
  if (address == nullptr) t_missingSymbolError = ::GetLastError();
  return reinterpret_cast<void*>(address);
}

LoaderError MissingSymbolError() { return {static_cast<std::uint32_t>(t_missingSymbolError), {}}; }

LoaderError LoadFailureError() { return {static_cast<std::uint32_t>(t_loadFailureError), {}}; }

void FreeLibrary(void* library) noexcept { ::FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace tl::kestrel::platform
