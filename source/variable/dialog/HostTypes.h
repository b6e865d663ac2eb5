// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tl::variable::dialog {

/// Values the host hands out and takes back; their meaning is the host's.
using FeatureValue = std::uint32_t;
using DataTypeValue = std::uint32_t;

}  // namespace tl::variable::dialog
