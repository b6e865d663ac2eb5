// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The system loader as the host uses it for page modules: one file per
// platform (ModuleLoaderPosix.cpp, ModuleLoaderWindows.cpp), chosen by the
// build. Failures return null and put the loader's own words in `reason`.
namespace tl::host::loader {

// dlopen / LoadLibraryExW of a path given in UTF-8.
void* Open(const std::string& path, std::string& reason);
// dlsym / GetProcAddress.
void* Find(void* module, const char* name, std::string& reason);
// dlclose / FreeLibrary.
void Close(void* module);

}  // namespace tl::host::loader
