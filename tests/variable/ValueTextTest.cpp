// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>

#include "osdep/Exception.h"

namespace tl::variable::dialog::plugins {
namespace {

using kestrel::DLLString;
using kestrel::exception::UnableToConvert;

// Copies by length, so a NUL inside a result stays in the copy and shows up in the comparison.
std::string Text(const DLLString& text) { return std::string(text.c_str(), text.length()); }

// A conversion that fails must throw the plain UnableToConvert: its text,
// the root's code and no location.
template <class Call>
void ExpectUnableToConvert(Call call) {
  try {
    call();
    // Reached only when the call returns normally. The failure is not fatal, so a table loop in
    // the caller goes on to its next row.
    ADD_FAILURE() << "no exception";
  } catch (const UnableToConvert& error) {
    EXPECT_STREQ(error.what(), "Unable to convert.");
    EXPECT_EQ(error.GetSourceLine(), 0);
    EXPECT_EQ(error.GetSourceFile(), nullptr);
  }
}

TEST(StringToBoolean, ReadsTrueAndFalseInAnyCaseAndNothingElse) {
  struct Row {
    const char* text;
    bool converts;
    bool value;
  };
  const Row rows[] = {
      {"True", true, true},     {"TRUE", true, true},   {"true", true, true},
      {"tRuE", true, true},     {"False", true, false}, {"FALSE", true, false},
      {"false", true, false},   {"", false, false},     {" True", false, false},
      {"True ", false, false},  {"Yes", false, false},  {"1", false, false},
      {"0", false, false},      {"Tru", false, false},  {"Truee", false, false},
      {"Falsch", false, false},
  };
  for (const Row& row : rows) {
    // The quotes make leading and trailing blanks visible, which tell " True" and "True " apart
    // from "True" in a failure message.
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    if (row.converts) {
      EXPECT_EQ(StringToBoolean(DLLString(row.text)), row.value);
    } else {
      ExpectUnableToConvert([&] { StringToBoolean(DLLString(row.text)); });
    }
  }
}

TEST(StringToBoolean, WholeTextCountsPastAnEmbeddedNul) {
  // The array holds seven bytes: "True", the NUL, "x" and the terminator. The range below takes
  // the first six; built from the bare pointer, the text would end at the NUL and convert as
  // "True".
  const char bytes[] = "True\0x";
  ExpectUnableToConvert([&] { StringToBoolean(DLLString(bytes, bytes + 6)); });
}

TEST(BooleanToString, WritesTrueAndFalseThatReadBack) {
  EXPECT_EQ(Text(BooleanToString(true)), "True");
  EXPECT_EQ(Text(BooleanToString(false)), "False");
  EXPECT_TRUE(StringToBoolean(BooleanToString(true)));
  EXPECT_FALSE(StringToBoolean(BooleanToString(false)));
  // Each call hands out its own copy.
  DLLString first = BooleanToString(true);
  first += DLLString("!");
  EXPECT_EQ(Text(BooleanToString(true)), "True");
}

TEST(DoubleToString, FixedSixDecimals) {
  struct Row {
    double value;
    const char* text;
  };
  // Digits past the sixth are rounded, not cut: 0.0000001 becomes zero while 0.0000006 rounds up
  // to 0.000001. Negative zero keeps its sign.
  const Row rows[] = {
      {0.1, "0.100000"},
      {-2.5, "-2.500000"},
      {0.0000001, "0.000000"},
      {0.0000006, "0.000001"},
      {1e20, "100000000000000000000.000000"},
      {0.0, "0.000000"},
      {-0.0, "-0.000000"},
      {4294967295.0, "4294967295.000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Text(DoubleToString(row.value)), row.text);
  }
}

TEST(DoubleToString, LargestFiniteValueFits) {
  // The largest double has 309 digits before the point; with the point and six decimals that makes
  // the 316 characters checked below.
  char expected[1024];
  std::snprintf(expected, sizeof expected, "%f", std::numeric_limits<double>::max());
  const std::string text = Text(DoubleToString(std::numeric_limits<double>::max()));
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.size(), 316u);
}

// The stored text must not depend on the process's numeric locale. Linux:
// where no locale with a decimal comma is installed, de_DE.UTF-8 is built
// from the C library's locale sources (the "locales" package, which
// script/bootstrap installs) into a folder of the test's own, found through
// LOCPATH; so the test runs on a fresh machine too.
class WithCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null name only asks for the current locale. The answer is copied before any candidate is
    // tried, because later setlocale calls may overwrite the returned storage.
    m_previous = std::setlocale(LC_NUMERIC, nullptr);
    // glibc's names first, then the Windows C runtime's.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252",
                             "French_France.1252"}) {
      // A match is left in force for the test body.
      if (UseCommaLocale(name)) return;
    }
#ifdef _WIN32
    GTEST_SKIP() << "no locale with a decimal comma is installed";
#else
    // A fatal failure here skips the test body, but TearDown still runs and cleans up.
    ASSERT_TRUE(BuildCommaLocale()) << "cannot build de_DE.UTF-8 with localedef";
#endif
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, m_previous.c_str());
#ifndef _WIN32
    // An empty folder name means that LOCPATH was never changed, so there is nothing to put back.
    if (!m_folder.empty()) {
      // A variable that was unset is removed again, not left behind as an empty string.
      if (m_hadLocPath) {
        setenv("LOCPATH", m_locPath.c_str(), 1);
      } else {
        unsetenv("LOCPATH");
      }
      std::filesystem::remove_all(m_folder);
    }
#endif
  }

 private:
  // Whether the locale `name` exists and writes a decimal comma (glibc takes
  // an unknown modifier, as in "C.UTF-8@comma", for the locale without it).
  static bool UseCommaLocale(const char* name) {
    // The order matters: localeconv describes the locale in force, so the name must be set first.
    // Even a false result can leave the locale changed, when the name exists but has another
    // decimal point; TearDown restores it either way.
    return std::setlocale(LC_NUMERIC, name) != nullptr &&
           std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  }

#ifndef _WIN32
  bool BuildCommaLocale() {
    // A writable array, since mkdtemp replaces the X's in place.
    char folder[] = "/tmp/valuetext-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    // Noted before localedef runs, so that TearDown also removes the folder after a failed build.
    m_folder = folder;
    const char* locPath = std::getenv("LOCPATH");
    m_hadLocPath = locPath != nullptr;
    // Copied, because the setenv below may invalidate the pointer from getenv.
    if (m_hadLocPath) m_locPath = locPath;
    // The slash in the output path makes localedef write into this folder and not into the
    // system's locale archive. Its messages are dropped; only the exit status counts.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + m_folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // Must come before the setlocale call in UseCommaLocale, which searches LOCPATH for the new
    // locale.
    setenv("LOCPATH", m_folder.c_str(), 1);
    return UseCommaLocale("de_DE.UTF-8");
  }

  std::string m_folder;
  bool m_hadLocPath = false;
  std::string m_locPath;
#endif
  std::string m_previous;
};

TEST_F(WithCommaLocale, DoubleTextKeepsTheFullStop) {
  EXPECT_EQ(Text(DoubleToString(-2.5)), "-2.500000");
  // A reader that followed LC_NUMERIC would stop at the full stop and return 0.
  EXPECT_DOUBLE_EQ(StringToDouble(DLLString("0.100000")), 0.1);
}

// A program may make a grouping, comma-decimal locale the C++ global one;
// the stored texts stay in the classic form.
class GroupingPunctuation final : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3, not the digit: groups of three, so a stream using this locale
  // would write 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ValueText, IgnoresTheGlobalCppLocale) {
  // The new locale owns the facet and deletes it with its last reference.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
  // Results are gathered first and checked only after the old locale is back, so the expectations
  // and their messages are not formatted with the test's punctuation.
  const std::string whole = Text(UInt32ToString(1234567u));
  const std::string fixed = Text(DoubleToString(1234567.5));
  const double read = StringToDouble(DLLString("1234.5"));
  // Read with the grouping locale, this would be 1234; in the classic form the number ends at the
  // full stop, which leaves 1.
  const std::uint32_t number = StringToUInt32(DLLString("1.234"));
  std::locale::global(previous);
  EXPECT_EQ(whole, "1234567");
  EXPECT_EQ(fixed, "1234567.500000");
  EXPECT_DOUBLE_EQ(read, 1234.5);
  EXPECT_EQ(number, 1u);
}

TEST(StringToDouble, ReadsTheLeadingNumber) {
  struct Row {
    const char* text;
    bool converts;
    double value;
  };
  // Leading white space is skipped and reading stops at the first character that cannot continue
  // the number, so "3,5" gives 3. Text without a leading number throws, and so does "1e999", which
  // overflows a double.
  const Row rows[] = {
      {"0.100000", true, 0.1}, {" 3.5", true, 3.5},   {"\t\n3.5", true, 3.5},
      {"3.5abc", true, 3.5},   {"1e3", true, 1000.0}, {"-2.500000", true, -2.5},
      {"0", true, 0.0},        {"3,5", true, 3.0},    {"", false, 0},
      {"abc", false, 0},       {"-", false, 0},       {" ", false, 0},
      {"1e999", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    if (row.converts) {
      EXPECT_DOUBLE_EQ(StringToDouble(DLLString(row.text)), row.value);
    } else {
      ExpectUnableToConvert([&] { StringToDouble(DLLString(row.text)); });
    }
  }
}

TEST(StringToDouble, ReadsBackWhatDoubleToStringWrote) {
  // Each of these values is exact within six decimals. One like 0.0000001 would come back as 0.
  for (double value : {0.0, 0.5, -2.25, 123456.75, 1e20}) {
    SCOPED_TRACE(value);
    EXPECT_DOUBLE_EQ(StringToDouble(DoubleToString(value)), value);
  }
}

TEST(StringToUInt32, ReadsALeadingDecimalNumberInRange) {
  struct Row {
    const char* text;
    bool converts;
    std::uint32_t value;
  };
  // 4294967295 is the largest 32-bit value; one more must throw, not wrap to 0. The twenty nines
  // exceed even 64 bits. "0x10" is read as decimal and stops at the "x", giving 0.
  const Row rows[] = {
      {"42", true, 42},         {"4294967295", true, 4294967295u},
      {"42 abc", true, 42},     {"0x10", true, 0},
      {" 7", true, 7},          {"255", true, 255},
      {"", false, 0},           {"abc", false, 0},
      {"4294967296", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    if (row.converts) {
      EXPECT_EQ(StringToUInt32(DLLString(row.text)), row.value);
    } else {
      ExpectUnableToConvert([&] { StringToUInt32(DLLString(row.text)); });
    }
  }
}

TEST(UInt32ToString, DecimalDigits) {
  EXPECT_EQ(Text(UInt32ToString(0)), "0");
  EXPECT_EQ(Text(UInt32ToString(255)), "255");
  EXPECT_EQ(Text(UInt32ToString(4294967295u)), "4294967295");
  // 0xDEADBEEF is 3735928559, above the signed 32-bit maximum, so a detour through a signed int
  // would show.
  EXPECT_EQ(StringToUInt32(UInt32ToString(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(CompareNoCase, OrdersIgnoringCase) {
  struct Row {
    const char* first;
    const char* second;
    int order;
  };
  // The result is exactly -1, 0 or 1, not just any number of that sign. Where one text is a prefix
  // of the other, the shorter one sorts first.
  const Row rows[] = {
      {"abc", "ABC", 0},   {"", "", 0},           {"a", "", 1},      {"", "a", -1},
      {"abc", "abd", -1},  {"ABD", "abc", 1},     {"ab", "abc", -1}, {"abc", "AB", 1},
      {"True", "tRUE", 0}, {"False", "True", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.first) + " vs " + row.second);
    const std::string a = row.first;
    const std::string b = row.second;
    EXPECT_EQ(CompareNoCase(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()),
              row.order);
  }
}

TEST(CompareNoCase, LooksOnlyInsideTheRanges) {
  const char text[] = "TRUEfalse";
  const char other[] = "true";
  // Four characters cover just "TRUE". A comparison that ran on to the terminator would see
  // "TRUEfalse" and report 1.
  EXPECT_EQ(CompareNoCase(text, text + 4, other, other + 4), 0);
  // The fifth character, "f", makes the first range the longer one, hence 1.
  EXPECT_EQ(CompareNoCase(text, text + 5, other, other + 4), 1);
  EXPECT_TRUE(EqualsNoCase(DLLString(text, text + 4), DLLString(other)));
  EXPECT_FALSE(EqualsNoCase(DLLString(text), DLLString(other)));
}

}  // namespace
}  // namespace tl::variable::dialog::plugins
