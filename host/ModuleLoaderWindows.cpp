// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file: LoadLibraryExW, GetProcAddress and
// FreeLibrary.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "host/ModuleLoader.h"

namespace tl::host::loader {
namespace {

// The system's text for the calling thread's last error, with its number.
std::string LastError() {
  const DWORD error = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : std::string("unknown reason");
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return reason + " (error " + std::to_string(error) + ")";
}

}  // namespace

void* Open(const std::string& path, std::string& reason) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  if (units <= 0) {
    reason = LastError();
    return nullptr;
  }
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), units);
  // The module's own folder is searched first for the libraries it needs.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) reason = LastError();
  return module;
}

void* Find(void* module, const char* name, std::string& reason) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
  if (address == nullptr) reason = LastError();
  return reinterpret_cast<void*>(address);
}

void Close(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace tl::host::loader
