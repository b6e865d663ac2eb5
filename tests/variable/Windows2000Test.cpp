// SPDX-License-Identifier: MIT
// Built only into the value-text program to which Wine reports Windows 2000
// (version 5.0): there the case-insensitive comparison of the value texts
// takes its one-character-at-a-time path, and this shows that it does.
#include <gtest/gtest.h>

#include "osdep/RegKey.h"

TEST(Windows2000, TheSystemReportsVersion50) { EXPECT_TRUE(tl::kestrel::osdep::IsWindows2000()); }
