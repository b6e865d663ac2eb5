// SPDX-License-Identifier: MIT
#include "osdep/AbsTimeToString.h"

// The header alone names what the time text throws and the locale's
// pictures it falls back to.
namespace abstimetostring_header {
using tl::kestrel::exception::InvalidArgument;
using tl::kestrel::exception::OutOfRange;
using tl::kestrel::osdep::GetSystemDateFormat;
using tl::kestrel::osdep::GetSystemTimeFormat;
using tl::kestrel::osdep::WinError;
}  // namespace abstimetostring_header

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TempFolder.h"
#include "ThreadLocale.h"
#include "osdep/Exception.h"
#include "osdep/GetSystemDateFormat.h"
#include "osdep/GetSystemTimeFormat.h"
#include "osdep/OSException.h"
#include "osdep/internal/TimePicture.h"
#ifndef _WIN32
#include "osdep/posix/LocalePicture.h"
#endif

namespace tl::kestrel::osdep {
namespace {

std::string Narrow(const DLLWString& text) {
  std::string s;
  for (WChar unit : text) s += static_cast<char>(unit);
  return s;
}

// ---------------------------------------------------------------------------
// Pictures.

TEST(TimePicture, TranslatesRunsQuotesAndOtherText) {
  struct Row {
    const char* picture;
    const char* expected;
  };
  const Row rows[] = {
      {"h:mm:ss tt", "%#I:%M:%S %p"},
      {"M/d/yyyy", "%#m/%#d/%Y"},
      {"dddd, MMMM dd, yyyy", "%A, %B %d, %Y"},
      {"ddd MMM", "%a %b"},
      {"H.m.s t", "%#H.%#M.%#S %p"},
      {"HH:mm:ss", "%H:%M:%S"},
      {"yy y", "%y %#y"},
      {"yyy", ""},    // a run of three y letters produces nothing
      {"yyyyy", ""},  // nor does a run longer than the table
      {"HHH:ddddd", ":"},
      {"gg yyyy", " %Y"},  // the era produces nothing and translation goes on
      {"'Day' d", "Day %#d"},
      {"'h' h", "h %#I"},  // quoted letters stay letters
      {"''HH", "%H"},      // two quotes in a row produce nothing
      {"'it''s' H", "its %#H"},
      {"HH 'unclosed mm", "%H unclosed mm"},
      {"'", ""},
      {"x&z?", "x&z?"},          // other characters are copied unchanged
      {"x%z '%d'", "x%%z %%d"},  // and a '%' so that it prints as itself
      {"dd'%'MM'%'yyyy", "%d%%%m%%%Y"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.picture);
    EXPECT_EQ(Narrow(TranslateTimePicture(row.picture)), row.expected);
  }
  EXPECT_EQ(Narrow(TranslateTimePicture(nullptr)), "");
}

// The remaining tests pin the zone in TZ. On Linux they also pin the user's
// pictures in the settings store. Windows keeps the user's pictures itself
// and they are not changed for a test: there the tests that read them check
// first that they are those of English (United States), Wine's default.

constexpr std::int64_t kSeconds1904To1970 = 2082844800;

std::basic_string<WChar> Wide(const std::string& text) {
  return std::basic_string<WChar>(text.begin(), text.end());
}

// A time given as seconds since 1970 and a fraction of a second.
AbsTime Unix(std::int64_t seconds, double fraction = 0.0) {
  return AbsTime::FromParts(seconds + kSeconds1904To1970,
                            static_cast<std::uint64_t>(fraction * 18446744073709551616.0));
}

// AbsTimeToString with narrow pictures (null stays null), as narrow text.
std::string Text(AbsTime time, const char* date, const char* clock, std::uint32_t digits,
                 std::int32_t zone = kZoneUtc, bool timeFirst = false,
                 const char* suffix = nullptr) {
  const std::basic_string<WChar> d = Wide(date ? date : ""), c = Wide(clock ? clock : ""),
                                 s = Wide(suffix ? suffix : "");
  return Narrow(AbsTimeToString(time, date ? d.c_str() : nullptr, clock ? c.c_str() : nullptr,
                                digits, zone, timeFirst, suffix ? s.c_str() : nullptr));
}

#ifdef _WIN32
// Windows: every test runs with a pinned time zone for the C runtime (TZ in
// its own syntax) and puts the environment back afterwards. The second local
// route follows the system's zone instead, which SystemOffsetSeconds gives.
class TimeTextTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    m_hadZone = zone != nullptr;
    if (zone != nullptr) m_zone = zone;
    SetZone("UTC0");
  }
  void TearDown() override {
    _putenv_s("TZ", m_hadZone ? m_zone.c_str() : "");
    _tzset();
  }

  static void SetZone(const char* zone) {
    _putenv_s("TZ", zone);
    _tzset();
  }

  // Whether the user's pictures and decimal separator are those of English
  // (United States): M/d/yyyy, h:mm:ss tt and a full stop.
  static bool UserPicturesAreUnitedStates() {
    return Narrow(GetSystemDateFormat()) == "%#m/%#d/%Y" &&
           Narrow(GetSystemTimeFormat()) == "%#I:%M:%S %p" &&
           Narrow(GetSystemDecimalSeparator()) == ".";
  }

  // The system's offset from UTC in force now, in seconds (east positive).
  static std::int64_t SystemOffsetSeconds() {
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    return -static_cast<std::int64_t>(bias) * 60;
  }

 private:
  bool m_hadZone = false;
  std::string m_zone;
};

// The Linux settings store's pictures have their counterpart in the user's
// own Windows settings, read through GetLocaleInfoA.
TEST_F(TimeTextTest, SystemPicturesComeFromTheUserLocale) {
  if (::GetUserDefaultLCID() != 0x0409) GTEST_SKIP() << "not English (United States)";
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%#m/%#d/%Y");
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%#I:%M:%S %p");
  EXPECT_EQ(Narrow(GetSystemDecimalSeparator()), ".");
}
#else
// Every test runs with its own settings store, pinned pictures, the C locale
// and a pinned time zone, and puts the environment back afterwards.
class TimeTextTest : public testing::Test {
 protected:
  void SetUp() override {
    Save("TESSALINE_REGISTRY_ROOT");
    Save("TZ");
    Save("LC_ALL");
    Save("LOCPATH");
    m_folder.emplace("abstime-");
    ASSERT_FALSE(HasFailure()) << "no settings folder";
    m_root = m_folder->path();
    ASSERT_EQ(mkdir((m_root + "/user").c_str(), 0700), 0);
    setenv("TESSALINE_REGISTRY_ROOT", m_root.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    SetZone("UTC0");
    Pin({{"sShortDate", "yyyy-MM-dd"}, {"sTimeFormat", "HH:mm:ss"}, {"sDecimal", "."}});
  }

  void TearDown() override {
    m_folder.reset();
    for (auto& [name, value] : m_saved) {
      if (value.first) {
        setenv(name.c_str(), value.second.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    tzset();
  }

  // The folder of this test's settings store.
  const std::string& Root() const { return m_root; }

  // Replaces the user's locale values in the store.
  void Pin(std::initializer_list<std::pair<const char*, std::string> > values) {
    std::ofstream file(m_root + "/user/international.reg", std::ios::trunc);
    file << "Windows Registry Editor Version 5.00\r\n\r\n"
         << "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n";
    for (const auto& [name, value] : values) file << '"' << name << "\"=\"" << value << "\"\r\n";
    file.close();
  }

  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  // Builds the locale `name` from the C library's locale sources into a
  // folder of this test's own and points LOCPATH at it. False when that
  // cannot be done.
  bool BuildLocale(const char* source, const char* charmap, const char* name) {
    const std::string folder = m_root + "/locales";
    mkdir(folder.c_str(), 0700);
    const std::string command = std::string("localedef -i ") + source + " -f " + charmap + " '" +
                                folder + "/" + name + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return true;
  }

 private:
  void Save(const char* name) {
    const char* value = std::getenv(name);
    m_saved.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
  }

  std::optional<testsupport::TempFolder> m_folder;
  std::string m_root;
  std::vector<std::pair<std::string, std::pair<bool, std::string> > > m_saved;
};

TEST_F(TimeTextTest, SystemPicturesComeFromTheSettingsStore) {
  Pin({{"sShortDate", "dd.MM.yyyy"}, {"sTimeFormat", "h:mm:ss tt"}, {"sDecimal", ","}});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%d.%m.%Y");
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%#I:%M:%S %p");
  EXPECT_EQ(Narrow(GetSystemDecimalSeparator()), ",");
  // An edit takes effect at the next read, and so does taking a value out.
  Pin({{"sShortDate", "yy"}, {"sTimeFormat", "mm"}, {"sDecimal", ";"}});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%y");
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%M");
  EXPECT_EQ(Narrow(GetSystemDecimalSeparator()), ";");
  Pin({{"sTimeFormat", "HH:ss"}});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y");  // the C locale's
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%H:%S");
  EXPECT_EQ(Text(Unix(1798605488, 0.25), nullptr, nullptr, 1), "12/30/26 04:08.3");
}

// The user folder moved away and back, or made later a few folders deep:
// each change shows at the next reading, however long nothing changed.
TEST_F(TimeTextTest, AUserFolderThatComesAndGoesShowsAtOnce) {
  const std::string user = Root() + "/user", away = Root() + "/away";
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%Y-%m-%d");
  ASSERT_EQ(rename(user.c_str(), away.c_str()), 0);
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y");  // the C locale's
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y");
  ASSERT_EQ(rename(away.c_str(), user.c_str()), 0);
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%Y-%m-%d");

  setenv("TESSALINE_REGISTRY_ROOT", (Root() + "/a/b").c_str(), 1);
  for (const char* made : {"/a", "/a/b", "/a/b/user"}) {
    EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y") << "before " << made;
    ASSERT_EQ(mkdir((Root() + made).c_str(), 0700), 0);
  }
  std::ofstream(Root() + "/a/b/user/one.reg")
      << "Windows Registry Editor Version 5.00\r\n\r\n"
      << "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sShortDate\"=\"dd.MM.yy\"\r\n";
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%d.%m.%y");
  ASSERT_EQ(rename((Root() + "/a").c_str(), (Root() + "/c").c_str()), 0);
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y");

  // The user folder a link, turned to another folder.
  setenv("TESSALINE_REGISTRY_ROOT", (Root() + "/linked").c_str(), 1);
  ASSERT_EQ(mkdir((Root() + "/linked").c_str(), 0700), 0);
  ASSERT_EQ(symlink(away.c_str(), (Root() + "/linked/user").c_str()), 0);
  ASSERT_EQ(rename(user.c_str(), away.c_str()), 0);
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%Y-%m-%d");
  ASSERT_EQ(symlink((Root() + "/c/b/user").c_str(), (Root() + "/linked/new").c_str()), 0);
  ASSERT_EQ(rename((Root() + "/linked/new").c_str(), (Root() + "/linked/user").c_str()), 0);
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%d.%m.%y");
}

TEST_F(TimeTextTest, SystemPicturesFallBackToTheUserLocale) {
  Pin({});
  // The C locale: "%m/%d/%y", "%H:%M:%S" and "." in the C library's terms.
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%m/%d/%y");
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%H:%M:%S");
  EXPECT_EQ(Narrow(GetSystemDecimalSeparator()), ".");
}

// A program that never sets the process locale, run in a locale whose
// pictures hold characters beyond ASCII: the locale's text is read in its own
// codeset, and each character that code page 0 (then plain ASCII) lacks
// becomes one '?'. Where code page 0 is UTF-8 the characters come through.
TEST_F(TimeTextTest, PicturesOfALocaleBeyondAscii) {
  if (!BuildLocale("ja_JP", "UTF-8", "ja_JP.UTF-8")) {
    GTEST_SKIP() << "localedef cannot build ja_JP.UTF-8 (its source is in Debian's locales)";
  }
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  Pin({});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%Y?%m?%d?");
  EXPECT_EQ(Narrow(GetSystemTimeFormat()), "%H?%M?%S?");
  EXPECT_EQ(Text(Unix(1798605488, 0.25), nullptr, nullptr, 2), "2026?12?30? 04?38?08.25?");
  {
    testsupport::ThreadLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    const DLLWString date = GetSystemDateFormat();
    EXPECT_TRUE(std::u16string(date.begin(), date.end()) == u"%Y\u5E74%m\u6708%d\u65E5");
  }
  // The user's own picture still comes first.
  Pin({{"sShortDate", "yyyy"}});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), "%Y");
}

TEST_F(TimeTextTest, OverlongLocaleValuesThrowWinError) {
  Pin({{"sShortDate", std::string(512, 'd')},
       {"sTimeFormat", std::string(600, 'H')},
       {"sDecimal", "....."}});
  struct Row {
    DLLWString (*call)();
    const char* file;
    std::int32_t line;
  };
  const Row rows[] = {{GetSystemDateFormat, "osdep\\GetSystemDateFormat", 47},
                      {GetSystemTimeFormat, "osdep\\GetSystemTimeFormat", 47},
                      {GetSystemDecimalSeparator, "osdep\\AbsTimeToString", 184}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    try {
      row.call();
      ADD_FAILURE() << "no exception";
    } catch (const WinError& e) {
      EXPECT_STREQ(e.GetSourceFile(), row.file);
      EXPECT_EQ(e.GetSourceLine(), row.line);
      EXPECT_EQ(e.GetOSErrorCode(), 122);  // the buffer is too small
    }
  }
  // The separator is only asked for when fraction digits are shown.
  EXPECT_EQ(Text(Unix(0), "%Y", "%S", 0), "1970 00");
  EXPECT_THROW(Text(Unix(0), "%Y", "%S", 1), WinError);
  // A picture of 511 bytes still fits the locale buffer.
  Pin({{"sShortDate", std::string(511, 'x')}});
  EXPECT_EQ(Narrow(GetSystemDateFormat()), std::string(511, 'x'));
}

TEST(StrftimeToPicture, RewritesTheLocalePatterns) {
  struct Row {
    const char16_t* pattern;
    const char16_t* amPm;
    const char16_t* expected;
  };
  const Row rows[] = {
      {u"%m/%d/%y", nullptr, u"MM/dd/yy"},
      {u"%d.%m.%Y", nullptr, u"dd.MM.yyyy"},
      {u"%H:%M:%S", nullptr, u"HH:mm:ss"},
      {u"%r", u"%I:%M:%S %p", u"hh:mm:ss tt"},
      {u"%r", nullptr, u"hh:mm:ss tt"},
      {u"%r", u"%r", u"hh:mm:ss tt"},  // a pattern naming itself ends in the default
      {u"%T", nullptr, u"HH:mm:ss"},
      {u"%D", nullptr, u"MM/dd/yy"},
      {u"%R %F", nullptr, u"HH:mm yyyy-MM-dd"},
      {u"%e.%-m.%Y", nullptr, u"d.M.yyyy"},
      {u"%-H:%-M:%-S %-I %l %k %P", nullptr, u"H:m:s h h H tt"},
      {u"%a %A %b %h %B", nullptr, u"ddd dddd MMM MMM MMMM"},
      {u"%Ey %OH %Ey", nullptr, u"yy HH yy"},
      {u"%H h %M", nullptr, u"HH' h 'mm"},
      {u"it's %H", nullptr, u"'its 'HH"},
      {u"%Z %z %j%%", nullptr, u"  %"},
      {u"%Y\u5E74%m", nullptr, u"yyyy\u5E74MM"},
      {u"%", nullptr, u""},
      {u"%5", nullptr, u""},
  };
  for (const Row& row : rows) {
    const std::u16string pattern = row.pattern;
    SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
    const std::optional<std::u16string> amPm =
        row.amPm != nullptr ? std::optional<std::u16string>(row.amPm) : std::nullopt;
    EXPECT_TRUE(platform::StrftimeToPicture(pattern, amPm ? &*amPm : nullptr) == row.expected);
  }
}
#endif  // _WIN32

// ---------------------------------------------------------------------------
// The text.

TEST_F(TimeTextTest, ArgumentChecksAndTheInvalidTime) {
  try {
    Text(AbsTime(), "%Y", "%H", 4);
    ADD_FAILURE() << "no exception";
  } catch (const exception::InvalidArgument& e) {
    EXPECT_STREQ(e.GetSourceFile(), "osdep\\AbsTimeToString");
    EXPECT_EQ(e.GetSourceLine(), 508);
  }
  EXPECT_EQ(Text(InvalidAbsTime, "%Y", "%H", 3), "");
  EXPECT_EQ(Text(InvalidAbsTime, nullptr, nullptr, 0, kZoneLocal), "");
}

TEST_F(TimeTextTest, FractionsOfASecond) {
  struct Row {
    AbsTime time;
    const char* clock;
    std::uint32_t digits;
    const char* expected;
  };
#ifdef _WIN32
  if (Narrow(GetSystemDecimalSeparator()) != ".") GTEST_SKIP() << "the user's separator is not .";
#endif
  const std::int64_t t = 1798605480;  // 2026-12-30 04:38:00 UTC
  const Row rows[] = {
      {Unix(t + 12, 0.9996), "%H:%M:%S", 3, "04:38:13.000"},
      {Unix(t + 12, 0.3454), "%H:%M:%S", 3, "04:38:12.345"},
      {Unix(t + 12, 0.0456), "%H:%M:%S", 2, "04:38:12.05"},
      {Unix(t + 12, 0.04), "%H:%M:%S", 1, "04:38:12.0"},
      {Unix(t + 12, 0.96), "%H:%M:%S", 1, "04:38:13.0"},
      {Unix(t + 12, 0.007), "%H:%M:%#S", 3, "04:38:12.007"},
      {Unix(t + 2, 0.5), "%#S|%S|S|%%S", 1, "2.5|02.5|S|%S.5"},
      {Unix(t + 59, 0.9999), "%H:%M:%S", 3, "04:39:00.000"},  // the carry moves the minute
      // Within half a tick of the next second: the carried time is that second
      // exactly, not one more after rounding to ticks.
      {Unix(t + 12, 0.99999996), "%H:%M:%S", 3, "04:38:13.000"},
      {Unix(t + 59, 0.99999999), "%H:%M:%S", 1, "04:39:00.0"},
      {Unix(t + 12, 0.5), "%H:%M", 3, "04:38"},  // no seconds, no fraction
      {Unix(t + 12, 0.5), "%H:%M:%S", 0, "04:38:12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clock);
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(Text(row.time, "", row.clock, row.digits), row.expected);
  }
  // The carry goes on into the next day and year.
  EXPECT_EQ(Text(Unix(1798761599, 0.9999), "%Y-%m-%d", "%H:%M:%S", 3), "2027-01-01 00:00:00.000");
  EXPECT_EQ(Text(Unix(-1, 0.99999996), "%Y-%m-%d", "%H:%M:%S", 3), "1970-01-01 00:00:00.000");
#ifndef _WIN32
  // The second local route rounds to ticks as the UTC route does (Windows: it
  // follows the system's zone, not TZ, so the text is not pinned there).
  EXPECT_EQ(Text(Unix(t + 12, 0.99999996), "", "%H:%M:%S", 3, kZoneLocalNow), "04:38:13.000");
#endif
#ifndef _WIN32
  // The user's decimal separator (Windows: not changed for a test).
  Pin({{"sDecimal", "::"}});
  EXPECT_EQ(Text(Unix(t + 12, 0.25), "", "%S", 2), "12::25");
  // A '%' in it is printed as itself, not read as a directive.
  Pin({{"sDecimal", "%d%%"}});
  EXPECT_EQ(Text(Unix(t + 12, 0.25), "", "%S", 2), "12%d%%25");
#endif
}

TEST_F(TimeTextTest, JoiningAndTheSuffix) {
  const AbsTime t = Unix(1798605488);  // 2026-12-30 04:38:08 UTC
  struct Row {
    const char *date, *clock;
    bool timeFirst;
    const char* suffix;
    const char* expected;
  };
  const Row rows[] = {
      {"%d/%m/%Y", "%H:%M", false, nullptr, "30/12/2026 04:38"},
      {"%d/%m/%Y", "%H:%M", true, nullptr, "04:38 30/12/2026"},
      {"%d/%m/%Y", "", false, nullptr, "30/12/2026"},
      {"", "%H:%M", false, nullptr, "04:38"},
      {"", "%H:%M", true, nullptr, "04:38"},
      {"%d/%m/%Y", "%H:%M", false, "UTC", "30/12/2026 04:38 UTC"},
      {"%d/%m/%Y", "%H:%M", true, "UTC", "04:38 UTC 30/12/2026"},
      {"%d/%m/%Y", "%H:%M", false, "", "30/12/2026 04:38"},
      {"%d/%m/%Y", "", false, "UTC", "30/12/2026"},  // no time part, no suffix
      {"%A %#d %B %y", "%#I %p", false, nullptr, "Wednesday 30 December 26 4 AM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(Text(t, row.date, row.clock, 0, kZoneUtc, row.timeFirst, row.suffix), row.expected);
  }
  // The suffix comes before the fraction search, so a %S in it gets one too.
  EXPECT_EQ(Text(t, "", "%H", 1, kZoneUtc, false, "%S"), "04 08.0");
}

TEST_F(TimeTextTest, PicturesAreFetchedWhenNotGiven) {
  const AbsTime t = Unix(1798605488, 0.25);
#ifdef _WIN32
  // Windows: the user's own pictures, when they are those of English (United
  // States).
  if (!UserPicturesAreUnitedStates()) GTEST_SKIP() << "not the pictures of English (United States)";
  EXPECT_EQ(Text(t, nullptr, nullptr, 2), "12/30/2026 4:38:08.25 AM");
  EXPECT_EQ(Text(t, "%Y", nullptr, 0, kZoneUtc, true), "4:38:08 AM 2026");
  EXPECT_EQ(Text(t, nullptr, nullptr, 3), "12/30/2026 4:38:08.250 AM");
#else
  EXPECT_EQ(Text(t, nullptr, nullptr, 2), "2026-12-30 04:38:08.25");
  EXPECT_EQ(Text(t, "%Y", nullptr, 0, kZoneUtc, true), "04:38:08 2026");
  Pin({{"sShortDate", "M/d/yyyy"}, {"sTimeFormat", "h:mm:ss tt"}, {"sDecimal", "."}});
  EXPECT_EQ(Text(t, nullptr, nullptr, 3), "12/30/2026 4:38:08.250 AM");
#endif
}

#ifndef _WIN32
// The user's pictures, fetched when none is given, give the text that their
// translations give when passed in, on every local and UTC route; a new
// picture is seen at the next read.
TEST_F(TimeTextTest, FetchedPicturesMatchTheirTranslations) {
  const AbsTime t = Unix(1798605488, 0.25);
  // The text, or where the call threw.
  auto outcome = [&](bool fetched, std::int32_t zone) -> std::string {
    try {
      if (fetched) return Narrow(AbsTimeToString(t, nullptr, nullptr, 3, zone, false, nullptr));
      const DLLWString date = GetSystemDateFormat(), clock = GetSystemTimeFormat();
      return Narrow(AbsTimeToString(t, date.c_str(), clock.c_str(), 3, zone, false, nullptr));
    } catch (const exception::Exception& e) {
      return std::string("threw at ") + e.GetSourceFile() + ":" + std::to_string(e.GetSourceLine());
    }
  };
  std::string widest;  // every letter a run of its own: the longest translation
  while (widest.size() < 509) widest += "hm";
  widest += "h";
  const std::pair<std::string, std::string> rows[] = {
      {"M/d/yyyy", "h:mm:ss tt"},
      {"dddd, MMMM dd, yyyy", "HH:mm:ss"},
      {"'Day' d 'of' MMM", "H.m.s t"},
      {"yy'unclosed", "'it''s' HH"},
      {"gg yyy yyyyy", "HHH"},
      {"x%z?[]\\~", "hh'h'"},
      {"", "ss"},
      {"yyyy", ""},
      {std::string(511, 'd'), "tt"},
      {widest, widest},
      {"d\tM", "HH"},                  // a control byte
      {"d \xc3\xa9 M", "HH \xe9 mm"},  // bytes outside ASCII
      {std::string(512, 'y'), "HH"},   // too long for the locale call
  };
  for (const auto& [date, clock] : rows) {
    SCOPED_TRACE(date + " | " + clock);
    Pin({{"sShortDate", date}, {"sTimeFormat", clock}, {"sDecimal", "."}});
    for (std::int32_t zone : {kZoneUtc, kZoneLocal, kZoneLocalNow}) {
      SCOPED_TRACE(zone);
      EXPECT_EQ(outcome(true, zone), outcome(false, zone));
    }
  }
  Pin({{"sShortDate", "yyyy-MM-dd"}, {"sTimeFormat", "HH:mm:ss"}, {"sDecimal", "."}});
  EXPECT_EQ(outcome(true, kZoneUtc), "2026-12-30 04:38:08.250");
  Pin({{"sShortDate", "d.M.yy"}, {"sTimeFormat", "H:mm"}, {"sDecimal", "."}});
  EXPECT_EQ(outcome(true, kZoneUtc), "30.12.26 4:38");
  Pin({{"sShortDate", "dd'%'MM'%'yyyy"}, {"sTimeFormat", "H%mm"}, {"sDecimal", "."}});
  EXPECT_EQ(outcome(true, kZoneUtc), "30%12%2026 4%38");
}
#endif  // !_WIN32

// Given pictures are read as the Windows C runtime's strftime reads them, on
// every platform: its directives and "#" flag, and everything else as text.
TEST_F(TimeTextTest, GivenPicturesReadAsTheWindowsRuntime) {
  const AbsTime t = Unix(1772683629);  // Thursday 2026-03-05 04:07:09 UTC
  struct Row {
    const char* picture;
    const char* expected;
  };
  const Row rows[] = {
      {"%#d.%#m.%#y %#H:%#M:%#S %#I", "5.3.26 4:7:9 4"},
      {"%d.%m.%y %H:%M:%S %I %j %#j", "05.03.26 04:07:09 04 064 64"},
      {"%#a %#A %#b %#B %#p|%#%", "Thu Thursday Mar March AM|%"},
      {"%#%#d %#%%#d", "%#d %5"},  // "#" of "%#%" is ignored; the scan stays in step
      {"%%#d %%%#m", "%#d %3"},
      {"%U %#U %w %#w %W %Y %#Y", "09 9 4 4 09 2026 2026"},
      {"%x|%X|%c", "03/05/26|04:07:09|03/05/26 04:07:09"},
      {"%#x|%#c", "Thursday, March 05, 2026|Thursday, March 05, 2026 04:07:09"},
      // Directives, flags and widths of other C libraries are text.
      {"%e %C %D %F %G %g %h %k %l", "%e %C %D %F %G %g %h %k %l"},
      {"%n%P %r %R %s %t %T %u %V", "%n%P %r %R %s %t %T %u %V"},
      {"%Ey %Od %_d %0d %^a %-d %5d %#e", "%Ey %Od %_d %0d %^a %-d %5d %#e"},
      {"100% %", "100% %"},
      {"%#", "%#"},
      {"%", "%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.picture);
    EXPECT_EQ(Text(t, row.picture, "", 0), row.expected);
  }
}

TEST_F(TimeTextTest, UtcRouteLimits) {
  struct Row {
    AbsTime time;
    std::int32_t line;  // 0: no failure
    const char* expected;
  };
  const Row rows[] = {
      {Unix(-11644473600), 0, "1601-01-01 00:00:00"},
      {Unix(-11644473600, 0.9), 0, "1601-01-01 00:00:00"},
      {Unix(-11644473601), 144, nullptr},
      // 2^-64 s before 1601 rounds to its first tick; one tick before does not.
      {Unix(-11644473600) - AbsTime::FromParts(0, 1), 0, "1601-01-01 00:00:00"},
      {Unix(-11644473600) - AbsTime::FromParts(0, 1844674407371), 144, nullptr},
      {Unix(253402300799, 0.999), 0, "9999-12-31 23:59:59"},
      {Unix(253402300800), 149, nullptr},
      {AbsTime::FromParts(INT64_MAX, 0), 149, nullptr},       // the tick count overflows
      {AbsTime::FromParts(INT64_MIN + 1, 0), -144, nullptr},  // so does it here
      {Unix(951782400), 0, "2000-02-29 00:00:00"},
      {Unix(-1), 0, "1969-12-31 23:59:59"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time.seconds);
    if (row.line == 0) {
      EXPECT_EQ(Text(row.time, "%Y-%m-%d", "%H:%M:%S", 0), row.expected);
      continue;
    }
    for (std::int32_t zone : {kZoneUtc, kZoneLocalNow}) {
      try {
        Text(row.time, "%Y", "%H", 0, zone);
        ADD_FAILURE() << "no exception";
      } catch (const exception::OutOfRange& e) {
        EXPECT_STREQ(e.GetSourceFile(), "osdep\\AbsTimeToString");
        // The shift by the zone offset refuses file times before 1601 itself;
        // a tick count out of range fails before any shift (negative lines).
        const std::int32_t line = row.line < 0 ? -row.line : row.line;
#ifdef _WIN32
        // Windows: whether the shift itself refuses a file time before 1601
        // (line 164) or the calendar conversion after it does (line 144) is
        // the system's; Wine shifts it without complaint.
        if (zone == kZoneLocalNow && row.line == 144) {
          EXPECT_TRUE(e.GetSourceLine() == 164 || e.GetSourceLine() == 144) << e.GetSourceLine();
          continue;
        }
#endif
        EXPECT_EQ(e.GetSourceLine(), zone == kZoneLocalNow && row.line == 144 ? 164 : line);
      }
    }
  }
}

// The UTC calendar against the C library's gmtime_r over the whole range.
TEST_F(TimeTextTest, UtcFieldsMatchTheCLibrary) {
  std::mt19937_64 rng(5);
#ifdef _WIN32
  // Windows: the C runtime's 64-bit gmtime covers 1970 to 3000 only.
  const std::int64_t first = 0, last = 32535215999;
#else
  const std::int64_t first = -11644473600, last = 253402300799;
#endif
  for (int i = 0; i < 20000; ++i) {
    std::int64_t s =
        first + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(last - first + 1));
    if (i < 2) s = i == 0 ? first : last;
    SCOPED_TRACE(s);
    ::tm ours{};
    AbsTimeToUtcTm(Unix(s, 0.5), ours);
    ::tm theirs{};
#ifdef _WIN32
    const __time64_t count = s;  // time_t is 32 bits there
    ASSERT_EQ(_gmtime64_s(&theirs, &count), 0);
#else
    const time_t count = static_cast<time_t>(s);
    ASSERT_NE(gmtime_r(&count, &theirs), nullptr);
#endif
    ASSERT_EQ(ours.tm_sec, theirs.tm_sec);
    ASSERT_EQ(ours.tm_min, theirs.tm_min);
    ASSERT_EQ(ours.tm_hour, theirs.tm_hour);
    ASSERT_EQ(ours.tm_mday, theirs.tm_mday);
    ASSERT_EQ(ours.tm_mon, theirs.tm_mon);
    ASSERT_EQ(ours.tm_year, theirs.tm_year);
    ASSERT_EQ(ours.tm_wday, theirs.tm_wday);
    ASSERT_EQ(ours.tm_yday, theirs.tm_yday);
    ASSERT_EQ(ours.tm_isdst, -1);
  }
}

TEST_F(TimeTextTest, LocalRoutes) {
  // Three hours behind UTC, two in summer (second Sunday of March to the
  // first Sunday of November).
#ifdef _WIN32
  SetZone("AAA3BBB");  // Windows' C runtime: United States daylight-saving rules
#else
  SetZone("AAA3BBB,M3.2.0,M11.1.0");
#endif
  const AbsTime winter = Unix(1798605488);  // 2026-12-30 04:38:08 UTC
  const AbsTime summer = Unix(1782907200);  // 2026-07-01 12:00:00 UTC
  EXPECT_EQ(Text(winter, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal), "2026-12-30 01:38:08");
  EXPECT_EQ(Text(summer, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal), "2026-07-01 10:00:00");
  // Zone modes other than 0 and 2 are the first local route.
  EXPECT_EQ(Text(summer, "", "%H", 0, 7), "10");
  EXPECT_EQ(Text(summer, "", "%H", 0, -1), "10");

  // The second route shifts by the offset in force now, whatever the date.
#ifdef _WIN32
  // Windows: the system's zone, not the C runtime's TZ.
  const std::int64_t offset = SystemOffsetSeconds();
#else
  const time_t now = time(nullptr);
  ::tm nowFields{};
  localtime_r(&now, &nowFields);
  const std::int64_t offset = nowFields.tm_gmtoff;
#endif
  for (const AbsTime& t : {winter, summer}) {
    const std::int64_t unix = t.ToInt64SinceEpoch(1970, kSeconds, kRoundTowardZero, nullptr);
    const time_t shifted = static_cast<time_t>(unix + offset);
    ::tm expected{};
#ifdef _WIN32
    gmtime_s(&expected, &shifted);
#else
    gmtime_r(&shifted, &expected);
#endif
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &expected);
    EXPECT_EQ(Text(t, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocalNow), text);
  }

  // A count of seconds since 1970 beyond 32 bits takes the second route.
  const AbsTime later = Unix(4118126400);  // 2100-07-01 12:00:00 UTC
  EXPECT_EQ(Text(later, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal),
            Text(later, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocalNow));
  const AbsTime earlier = Unix(-2147483649);
  EXPECT_EQ(Text(earlier, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal),
            Text(earlier, "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocalNow));
}

TEST_F(TimeTextTest, LocalRouteRoundsOnlyWithoutFractions) {
  const AbsTime t = Unix(1798605480 + 12, 0.7);
  EXPECT_EQ(Text(t, "", "%S", 0, kZoneLocal), "13");
  EXPECT_EQ(Text(t, "", "%S", 0, kZoneUtc), "12");
  EXPECT_EQ(Text(t, "", "%S", 1, kZoneLocal), "12.7");
  // Before 1970 the shown second is still the one the fraction belongs to.
  EXPECT_EQ(Text(Unix(-1, 0.25), "%Y", "%H:%M:%S", 3, kZoneLocal), "1969 23:59:59.250");
  EXPECT_EQ(Text(Unix(-1, 0.25), "%Y", "%H:%M:%S", 3, kZoneUtc), "1969 23:59:59.250");
  // The last 32-bit second still goes through the C library, which rounds;
  // half a second later rounds past it, and the shifted form that takes over
  // truncates instead.
  EXPECT_EQ(Text(Unix(2147483646, 0.5), "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal),
            "2038-01-19 03:14:06");  // ties to even
  EXPECT_EQ(Text(Unix(2147483646, 0.75), "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal),
            "2038-01-19 03:14:07");
#ifdef _WIN32
  // Windows: the shifted form follows the system's zone, not TZ.
  if (SystemOffsetSeconds() != 0) return;
#endif
  EXPECT_EQ(Text(Unix(2147483647, 0.5), "%Y-%m-%d", "%H:%M:%S", 0, kZoneLocal),
            "2038-01-19 03:14:07");
}

TEST_F(TimeTextTest, TextLongerThan511BytesIsEmpty) {
  const AbsTime t = Unix(0);
  EXPECT_EQ(Text(t, std::string(511, 'x').c_str(), "", 0), std::string(511, 'x'));
  EXPECT_EQ(Text(t, std::string(512, 'x').c_str(), "", 0), "");
  EXPECT_EQ(Text(t, std::string(508, 'x').c_str(), "%H", 0), std::string(508, 'x') + " 00");
  EXPECT_EQ(Text(t, std::string(509, 'x').c_str(), "%H", 0), "");
  std::string days;
  for (int i = 0; i < 70; ++i) days += "%A";  // 560 bytes of "Thursday"
  EXPECT_EQ(Text(t, days.c_str(), "", 0), "");
  EXPECT_EQ(Text(t, std::string(100000, 'y').c_str(), "%S", 3), "");
}

// Pictures of any content: the text is bounded and nothing breaks. Run under
// the address sanitizer this also checks every buffer.
TEST_F(TimeTextTest, ArbitraryPicturesStayInBounds) {
  std::mt19937 rng(6);
  const char alphabet[] = "%#%#-SsHhMmdyYptgE0123 '\x80\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string date, clock, suffix;
    for (std::size_t n = rng() % 40; n > 0; --n) date += alphabet[rng() % (sizeof alphabet - 1)];
    for (std::size_t n = rng() % 40; n > 0; --n) clock += alphabet[rng() % (sizeof alphabet - 1)];
    for (std::size_t n = rng() % 5; n > 0; --n) suffix += alphabet[rng() % (sizeof alphabet - 1)];
    SCOPED_TRACE(date + " | " + clock + " | " + suffix);
    const AbsTime t = AbsTime::FromParts(static_cast<std::int64_t>(rng()) % 400000000000,
                                         static_cast<std::uint64_t>(rng()) << 32);
    const std::int32_t zone = static_cast<std::int32_t>(rng() % 3);
    try {
      const std::string text =
          Text(t, date.c_str(), clock.c_str(), rng() % 4, zone, rng() % 2, suffix.c_str());
      EXPECT_LT(text.size(), 512u);
    } catch (const exception::OutOfRange&) {
      // Only times outside 1601 to 9999: in UTC to the second (a fraction
      // may round up to the next one), elsewhere within a day of the zone.
      const std::int64_t first = -9561628800, end = 255485145600;  // 1601, 10000 since 1904
      const std::int64_t margin = zone == kZoneUtc ? 1 : 86400;
      EXPECT_TRUE(t.seconds < first + margin - 1 || t.seconds >= end - margin)
          << t.seconds << " in zone " << zone;
    }
    EXPECT_LE(TranslateTimePicture(date.c_str()).length(), 4 * date.size());
  }
}

#ifndef _WIN32
// Threads that have read the separator before see the new one once it is
// set, and threads reading at once agree.
class TimeTextConcurrencyTest : public TimeTextTest {};

TEST_F(TimeTextConcurrencyTest, EveryThreadSeesTheSeparatorOfTheLastEdit) {
  const AbsTime t = Unix(1798605492, 0.25);  // 04:38:12.25 UTC
  constexpr int kThreads = 4;
  const char* const separators[] = {",", ";", "::", ","};
  constexpr int kRounds = sizeof separators / sizeof separators[0];
  // The same threads through every round: each round's edit comes while
  // they wait, after they have read the separator of the round before.
  std::atomic<int> round{-1}, finished{0};
  std::vector<std::vector<std::string> > seen(kThreads, std::vector<std::string>(kRounds));
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        while (round.load() < r) std::this_thread::yield();
        std::string last;  // every distinct text in turn
        for (int k = 0; k < 50; ++k) {
          const std::string text = Text(t, "", "%S", 2);
          if (text != last) seen[i][r] += text + " ";
          last = text;
        }
        ++finished;
      }
    });
  }
  for (int r = 0; r < kRounds; ++r) {
    Pin({{"sDecimal", separators[r]}});
    round = r;
    while (finished.load() < kThreads * (r + 1)) std::this_thread::yield();
  }
  for (std::thread& thread : threads) thread.join();
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE(separators[r]);
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(seen[i][r], "12" + std::string(separators[r]) + "25 ");
    }
  }
}
#endif

}  // namespace
}  // namespace tl::kestrel::osdep
