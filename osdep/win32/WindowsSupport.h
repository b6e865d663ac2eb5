// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
#pragma once

// The one header of the library that includes <windows.h>. Every file of
// osdep/win32/ includes this one instead, so the macros that shape the system
// headers are set in one place: no min/max macros, the lean header set, and
// the Windows 7 API level. Entry points are always named in their explicit
// narrow (...A) or wide (...W) form, never through the UNICODE switch.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif

#include <windows.h>
// The COM task allocator and the shell's folder service.
#include <objbase.h>
#include <shlobj.h>
// Owners of files and folders.
#include <aclapi.h>

#include <cstdint>
#include <type_traits>

#include "osdep/WChar.h"

namespace tl::kestrel::osdep::win32 {

// The library's wide unit is the system's wide character here.
static_assert(std::is_same_v<WChar, wchar_t> && sizeof(wchar_t) == 2,
              "WChar must be the 16-bit wchar_t on Windows");

}  // namespace tl::kestrel::osdep::win32
