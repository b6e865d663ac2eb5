// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

#include "osdep/internal/CompareUserText.h"

namespace tl::variable::dialog::plugins {

// Forwards both character ranges, each given by its begin and end pointers, to the shared
// user-text comparison and returns its result unchanged.
int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                  const char* secondEnd) {
  return kestrel::osdep::CompareUserTextNoCase(firstBegin, firstEnd, secondBegin, secondEnd);
}

}  // namespace tl::variable::dialog::plugins
