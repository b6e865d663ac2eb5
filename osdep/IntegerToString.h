// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// Digits of `value` in `radix` (2 to 36, upper-case letters), no sign, no
/// padding. Throws UnableToConvert for any other radix.
KESTREL_API DLLWString IntegerToString(std::uint32_t value, std::uint32_t radix);

}  // namespace tl::kestrel::osdep
