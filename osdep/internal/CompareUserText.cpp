// SPDX-License-Identifier: MIT
#include "osdep/internal/CompareUserText.h"

#include <cstddef>

#include "osdep/RegKey.h"
#include "osdep/platform/collate.h"

namespace tl::kestrel::osdep {

int CompareUserTextNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                          const char* secondEnd) {
  return platform::CompareUserTextNoCase(
      firstBegin, static_cast<std::size_t>(firstEnd - firstBegin), secondBegin,
      static_cast<std::size_t>(secondEnd - secondBegin), IsWindows2000());
}

}  // namespace tl::kestrel::osdep
