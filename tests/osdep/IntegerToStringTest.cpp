// SPDX-License-Identifier: MIT
#include "osdep/IntegerToString.h"

#include <gtest/gtest.h>

#include <string>

namespace tl::kestrel::osdep {
namespace {

using WText = std::basic_string<WChar>;

TEST(IntegerToStringTest, DigitsInEveryRadix) {
  struct Row {
    std::uint32_t value;
    std::uint32_t radix;
    WText digits;
  } rows[] = {
      {0, 10, TL_W("0")},
      {0, 2, TL_W("0")},
      {7, 10, TL_W("7")},
      {255, 16, TL_W("FF")},
      {4294967295u, 2, WText(32, WChar('1'))},
      {4294967295u, 36, TL_W("1Z141Z3")},
      {4294967295u, 10, TL_W("4294967295")},
      {4294967295u, 16, TL_W("FFFFFFFF")},
      {2147483648u, 2, TL_W("1") + WText(31, WChar('0'))},
      {35, 36, TL_W("Z")},
      {36, 36, TL_W("10")},
      {8, 8, TL_W("10")},
      {1000000, 10, TL_W("1000000")},
      {123456789, 7, TL_W("3026236221")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " radix " + std::to_string(row.radix));
    DLLWString text = IntegerToString(row.value, row.radix);
    EXPECT_EQ(row.digits, WText(text.begin(), text.end()));
    EXPECT_EQ(text.length(), text.capacity());
  }
}

TEST(IntegerToStringTest, BadRadixThrowsWithItsLine) {
  struct Row {
    std::uint32_t value;
    std::uint32_t radix;
    std::int32_t line;
  } rows[] = {
      {0, 0, 53},  {12345, 0, 53}, {0, 1, 33},          {5, 1, 33},
      {0, 37, 33}, {99, 37, 33},   {1, 0xFFFFFFFF, 33},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " radix " + std::to_string(row.radix));
    try {
      IntegerToString(row.value, row.radix);
      FAIL() << "no exception";
    } catch (const exception::UnableToConvert& e) {
      EXPECT_EQ(row.line, e.GetSourceLine());
      EXPECT_STREQ("osdep\\IntegerToString", e.GetSourceFile());
      EXPECT_EQ(-1, e.GetErrorCode());
    }
  }
}

}  // namespace
}  // namespace tl::kestrel::osdep
