// SPDX-License-Identifier: MIT
#include "source/variable/dialog/GetInterface.h"

#include "osdep/WChar.h"
#include "source/variable/dialog/PageContract.h"
#include "source/variable/dialog/plugins/initialvalue/InitialValuePage.h"

namespace {

// Exact comparison of two NUL-terminated UTF-16 texts, as wcscmp does.
bool SameText(const tl::kestrel::WChar* a, const tl::kestrel::WChar* b) {
  // Stops at the first difference or at a's terminator, so "ab" against "abc" ends on 0 and 'c',
  // which are unequal.
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

KESTREL_PAGE_EXPORT void* GetInterface(const tl::kestrel::WChar* interfaceName) {
  if (interfaceName == nullptr ||
      !SameText(interfaceName, tl::variable::dialog::kPageInterfaceName)) {
    return nullptr;
  }
  // The page has more than one base, so it becomes a QtPage* before the void*, which then holds
  // that base's address.
  tl::variable::dialog::QtPage* page = new tl::variable::dialog::plugins::InitialValuePage;
  return page;
}
