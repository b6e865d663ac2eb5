// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The entry point that every page module exports, and the macro that exports it.

#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

/// Marks a page module's `GetInterface` definition as the module's export,
/// with C linkage, on Linux and on Windows:
/// `KESTREL_PAGE_EXPORT void* GetInterface(const tl::kestrel::WChar* name) { ... }`.
#define KESTREL_PAGE_EXPORT extern "C" KESTREL_MODULE_EXPORT

/// The one entry point of a page module. Given the NUL-terminated UTF-16
/// interface name it returns a new object of that interface (count 0; the
/// caller takes the first reference), or null for any other name.
/// For u"tl.variable.dialog.Page" the result points to a
/// tl::variable::dialog::QtPage.
KESTREL_PAGE_EXPORT void* GetInterface(const tl::kestrel::WChar* interfaceName);

extern "C" {
/// The type of `GetInterface`, for a host that looks it up in a loaded module.
using GetInterfaceFunction = void* (*)(const tl::kestrel::WChar* interfaceName);
}

namespace tl::variable::dialog {

/// The exported symbol's name, for looking it up in a loaded module.
inline constexpr const char kGetInterfaceSymbol[] = "GetInterface";

}  // namespace tl::variable::dialog
