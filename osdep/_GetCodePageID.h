// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/Exception.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// "" is the default code page 0, "US-ASCII" 20127, "cp932" 932; any other name
/// throws InvalidLocale. Names compare exactly.
KESTREL_API std::uint32_t _GetCodePageID(const char* locale);

}  // namespace tl::kestrel::osdep
