// SPDX-License-Identifier: MIT
#include "osdep/_GetCodePageID.h"

#include <cstring>

#include "osdep/Exception.h"

namespace tl::kestrel::osdep {

namespace {

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kUnknownName = 58;
}  // namespace site

}  // namespace

std::uint32_t _GetCodePageID(const char* locale) {
  if (locale != nullptr) {
    if (locale[0] == '\0') return 0;
    if (std::strcmp(locale, "US-ASCII") == 0) return 20127;
    if (std::strcmp(locale, "cp932") == 0) return 932;
  }
  throw exception::WithLocation(exception::InvalidLocale(), "osdep\\_GetCodePageID",
                                site::kUnknownName);
}

}  // namespace tl::kestrel::osdep
