// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/WChar.h"

// The one entry point of a page module. Given the NUL-terminated UTF-16
// interface name it returns a new object of that interface (count 0; the
// caller takes the first reference), or null for any other name.
// For u"tl.variable.dialog.Page" the result points to a
// tl::variable::dialog::QtPage.
extern "C" {
using GetInterfaceFunction = void* (*)(const tl::kestrel::WChar* interfaceName);
}

namespace tl::variable::dialog {

// The exported symbol's name, for looking it up in a loaded module.
inline constexpr const char kGetInterfaceSymbol[] = "GetInterface";

}  // namespace tl::variable::dialog
