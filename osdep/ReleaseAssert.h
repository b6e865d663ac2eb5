#pragma once

#include <cstdint>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// Reports a condition that must not happen in a shipped build: nothing, a
// message box or an event log row, as the machine's settings say. Never throws
// and never stops the program; the caller goes on with its own fallback.
KESTREL_API void ReleaseAssert(const char* condition, const char* message, const char* sourceFile,
                               std::int32_t sourceLine) noexcept;

}  // namespace tl::kestrel::osdep
