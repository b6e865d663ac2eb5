// SPDX-License-Identifier: MIT
#include "osdep/EventLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EventLogModel.h"
#include "OsServicesSupport.h"
#include "PinnedTimeText.h"
#include "TempFolder.h"
#include "osdep/AbsTime.h"
#include "osdep/internal/BinaryFileFaults.h"

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::Entry;
using eventlog_model::NewFile;
using eventlog_model::ReadFile;
using eventlog_model::RingFile;
using eventlog_model::SameBytes;
using eventlog_model::WriteFile;
using testsupport::Removal;
using testsupport::TempFolder;

Entry Numbered(int i) {
  return Entry{"", "1000", "src/file" + std::to_string(i) + ".cpp", std::to_string(i),
               "message number " + std::to_string(i)};
}

std::vector<Entry> Numbered(int first, int last) {
  std::vector<Entry> entries;
  for (int i = first; i <= last; ++i) entries.push_back(Numbered(i));
  return entries;
}

// Writes `e` stamped with the invalid time, so the Time cell stays empty.
bool Put(EventLog& log, const Entry& e) {
  return log.WriteEntry(InvalidAbsTime, static_cast<std::uint32_t>(std::stoul(e.priority)),
                        e.module.c_str(), std::stoi(e.line), e.description.c_str());
}

class EventLogTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("host.html"); }
  DLLWString WidePath() const { return DLLWString(Path().c_str()); }

  TempFolder dir{"tl-log-", Removal::BestEffort};
};

TEST_F(EventLogTest, NewFileIsHeaderBlankRowsAndFooter) {
  {
    EventLog log(WidePath(), 3, 0);
    EXPECT_TRUE(log.IsOpen());
  }
  const std::string bytes = ReadFile(Path());
  EXPECT_EQ(bytes.size(), 643u + 685u * 3);
  EXPECT_TRUE(SameBytes(bytes, NewFile(3)));
  EXPECT_EQ(bytes.substr(0, 54), "<!--0         -->\n<!--3         -->\n<!--3         -->\n");
}

TEST_F(EventLogTest, FirstEntryGoesToRowOneInGold) {
  EventLog log(WidePath(), 3, 0);
  ASSERT_TRUE(Put(log, Numbered(1)));
  const std::string bytes = ReadFile(Path());
  EXPECT_TRUE(SameBytes(bytes, RingFile(3, Numbered(1, 1))));
  EXPECT_EQ(bytes.substr(0, 54), "<!--1         -->\n<!--1         -->\n<!--3         -->\n");
  EXPECT_EQ(bytes.substr(618, 42), "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>");
}

TEST_F(EventLogTest, RingWrapsAtCapacityThree) {
  EventLog log(WidePath(), 3, 0);
  for (const Entry& e : Numbered(1, 4)) ASSERT_TRUE(Put(log, e));
  const std::string bytes = ReadFile(Path());
  EXPECT_TRUE(SameBytes(bytes, RingFile(3, Numbered(1, 4))));
  EXPECT_EQ(bytes.substr(0, 54), "<!--3         -->\n<!--1         -->\n<!--3         -->\n");
  // Row 3 is white again and keeps its texts.
  EXPECT_EQ(bytes.substr(618 + 2 * 685, 42), "<tr bgcolor=\"#FFFFFF\"><td>                ");
  EXPECT_NE(bytes.find("message number 3"), std::string::npos);
  EXPECT_EQ(bytes.find("message number 1"), std::string::npos);
}

TEST_F(EventLogTest, ReopeningWithTheSameCapacityContinuesTheRing) {
  for (int round = 0; round < 3; ++round) {
    EventLog log(WidePath(), 3, 0);
    ASSERT_TRUE(Put(log, Numbered(2 * round + 1)));
    ASSERT_TRUE(Put(log, Numbered(2 * round + 2)));
  }
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, Numbered(1, 6))));
}

// Reopening with another capacity keeps the newest entries, oldest first, in
// rows 1 to keep, and the newest stays gold.
TEST_F(EventLogTest, ResizingKeepsTheNewestEntriesInAgeOrder) {
  struct Case {
    const char* name;
    std::uint32_t oldCapacity;
    int entries;
    std::uint32_t newCapacity;
  };
  const Case cases[] = {
      {"shrink 5 to 3, latest in row 2", 5, 7, 3},
      {"grow 5 to 8, latest in row 2", 5, 7, 8},
      {"shrink 5 to 2 before the ring wrapped", 5, 4, 2},
      {"grow 5 to 6 before the ring wrapped", 5, 4, 6},
      {"shrink 5 to 3 with latest in row 5", 5, 10, 3},
      {"shrink 5 to 4 with latest in row 1", 5, 6, 4},
      {"shrink to nothing", 5, 7, 0},
      {"grow from nothing", 0, 3, 4},
      {"fresh file, shrink", 5, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".html");
    {
      EventLog log(DLLWString(path.c_str()), c.oldCapacity, 0);
      for (const Entry& e : Numbered(1, c.entries)) ASSERT_TRUE(Put(log, e));
    }
    const int stored = std::min<int>(c.entries, static_cast<int>(c.oldCapacity));
    const int keep = std::min<int>(stored, static_cast<int>(c.newCapacity));
    auto log = std::make_unique<EventLog>(DLLWString(path.c_str()), c.newCapacity, 0);
    EXPECT_TRUE(log->IsOpen());
    std::vector<std::optional<Entry>> rows(c.newCapacity);
    for (int i = 0; i < keep; ++i) rows[i] = Numbered(c.entries - keep + 1 + i);
    const std::uint32_t k = static_cast<std::uint32_t>(keep);
    EXPECT_TRUE(SameBytes(ReadFile(path), eventlog_model::File(k, k, rows, k)));

    // The ring goes on after the kept entries, in this log and the next.
    std::vector<Entry> expected = Numbered(c.entries - keep + 1, c.entries);
    for (int next : {100, 101}) {
      if (next == 101) {
        log.reset();
        log = std::make_unique<EventLog>(DLLWString(path.c_str()), c.newCapacity, 0);
      }
      ASSERT_TRUE(Put(*log, Numbered(next)));
      expected.push_back(Numbered(next));
      if (c.newCapacity > 0) {
        EXPECT_TRUE(SameBytes(ReadFile(path), RingFile(c.newCapacity, expected)));
      }
    }
  }
}

// Texts longer than their cells are cut back to their last whole character
// (UTF-8 on Linux, the C locale's narrow text) and the cell keeps its blanks;
// numbers wider than their six characters are saturated, never cut.
TEST_F(EventLogTest, LongTextsAreCutToWholeCharactersAndNumbersSaturated) {
  const std::string d254(254, 'd');
  struct Case {
    const char* name;
    std::uint32_t priority;
    std::string module;
    std::int32_t line;
    std::string message;
    Entry expected;
  };
  const Case cases[] = {
      {"ASCII cut to 255",
       1000,
       std::string(300, 'm'),
       5,
       d254 + "XYZ",
       {"", "1000", std::string(255, 'm'), "5", d254 + "X"}},
#ifndef _WIN32
      // Windows: the narrow texts are in the ANSI code page (1252 under
      // Wine's default), where each of these bytes is a character of its own.
      {"two-byte character across the end",
       1000,
       "a.cpp",
       5,
       d254 + "\xC3\xA9",
       {"", "1000", "a.cpp", "5", d254}},
      {"three-byte character across the end",
       1000,
       std::string(253, 'm') + "\xE2\x82\xAC",
       5,
       "m",
       {"", "1000", std::string(253, 'm'), "5", "m"}},
      {"four-byte character that just fits",
       1000,
       "a.cpp",
       5,
       std::string(251, 'd') + "\xF0\x9F\x98\x80" + "z",
       {"", "1000", "a.cpp", "5", std::string(251, 'd') + "\xF0\x9F\x98\x80"}},
      {"four-byte character across the end",
       1000,
       "a.cpp",
       5,
       std::string(252, 'd') + "\xF0\x9F\x98\x80",
       {"", "1000", "a.cpp", "5", std::string(252, 'd')}},
#endif
      {"wide numbers saturated",
       1234567,
       "a.cpp",
       1234567,
       "m",
       {"", "999999", "a.cpp", "999999", "m"}},
      {"largest priority",
       4294967295u,
       "a.cpp",
       999999,
       "m",
       {"", "999999", "a.cpp", "999999", "m"}},
      {"negative line", 1000, "a.cpp", -1, "m", {"", "1000", "a.cpp", "-1", "m"}},
      {"most negative line that fits",
       1000,
       "a.cpp",
       -99999,
       "m",
       {"", "1000", "a.cpp", "-99999", "m"}},
      {"negative line too wide", 1000, "a.cpp", -100000, "m", {"", "1000", "a.cpp", "-99999", "m"}},
      {"smallest line", 1000, "a.cpp", INT32_MIN, "m", {"", "1000", "a.cpp", "-99999", "m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Path().c_str());
    EventLog log(WidePath(), 2, 0);
    ASSERT_TRUE(
        log.WriteEntry(InvalidAbsTime, c.priority, c.module.c_str(), c.line, c.message.c_str()));
    const std::string bytes = ReadFile(Path());
    EXPECT_TRUE(SameBytes(bytes, RingFile(2, {c.expected})));
    eventlog_model::Contents contents;
    ASSERT_TRUE(eventlog_model::CheckLog(bytes, contents));
    ASSERT_EQ(contents.entries.size(), 1u);
    EXPECT_TRUE(testsupport::IsUtf8(contents.entries[0].module));
    EXPECT_TRUE(testsupport::IsUtf8(contents.entries[0].description));
  }
}

#ifndef _WIN32
// In a locale whose multibyte encoding is not UTF-8 (EUC-JP, built for the
// test), the cut steps through the locale's own characters: there a kanji's
// second byte looks like the start of a long UTF-8 sequence.
TEST_F(EventLogTest, CellsAreCutAtWholeCharactersOfTheLocalesEncoding) {
  const std::string locales = dir.File("locales");
  ::mkdir(locales.c_str(), 0700);
  const std::string build =
      "localedef -i ja_JP -f EUC-JP '" + locales + "/ja_JP.eucJP' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ja_JP.eucJP";
  const char* oldPath = std::getenv("LOCPATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  const std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
  ::setenv("LOCPATH", locales.c_str(), 1);
  const bool set = std::setlocale(LC_CTYPE, "ja_JP.eucJP") != nullptr;
  const std::string kanji = "\xC6\xFC";  // one character in EUC-JP
  bool written = false;
  if (set) {
    EventLog log(WidePath(), 2, 0);
    written =
        log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 5,
                       (std::string(253, 'd') + kanji + kanji).c_str()) &&
        log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 6, (std::string(254, 'd') + kanji).c_str());
  }
  std::setlocale(LC_CTYPE, savedLocale.c_str());
  if (oldPath != nullptr) {
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  if (!set) GTEST_SKIP() << "the locale ja_JP.eucJP cannot be set";
  ASSERT_TRUE(written);
  EXPECT_TRUE(SameBytes(ReadFile(Path()),
                        RingFile(2, {Entry{"", "1000", "a.cpp", "5", std::string(253, 'd') + kanji},
                                     Entry{"", "1000", "a.cpp", "6", std::string(254, 'd')}})));
}
#endif

TEST_F(EventLogTest, NullTextsLeaveTheirCellsBlank) {
  EventLog log(WidePath(), 2, 0);
  ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 7, nullptr, 0, nullptr));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(2, {Entry{"", "7", "", "0", ""}})));
}

// With the zone and the user's pictures pinned, the Time cell holds the
// local date, then the time with milliseconds.
TEST_F(EventLogTest, ValidTimeIsWrittenAsLocalTimeText) {
  testsupport::PinnedTimeText pinned;
#ifdef _WIN32
  if (!pinned.UnitedStatesPictures()) GTEST_SKIP() << "the user's pictures are not M/d/yyyy";
#endif
  const AbsTime when = AbsTime::FromParts(3'800'000'000LL, 0x8000000000000000ull);
  EventLog log(WidePath(), 2, 0);
  ASSERT_TRUE(log.WriteEntry(when, 1000, "a.cpp", 5, "m"));
  const Entry e{testsupport::kPinnedTimeCell, "1000", "a.cpp", "5", "m"};
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(2, {e})));
}

#ifndef _WIN32
// A time text longer than the cell's 48 bytes is cut.
TEST_F(EventLogTest, TimeTextFollowsTheUserPicturesAndIsCutTo48Bytes) {
  testsupport::PinnedTimeText pinned;
  // 2026-09-30 10:20:30.25 UTC, a Wednesday.
  const AbsTime when = AbsTime::FromParts(3'873'608'430LL, 0x4000000000000000ull);
  {
    EventLog log(WidePath(), 2, 0);
    ASSERT_TRUE(log.WriteEntry(when, 1000, "a.cpp", 5, "m"));
    EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(2, {Entry{"2026-09-30 10:20:30.250", "1000",
                                                               "a.cpp", "5", "m"}})));
  }
  {
    pinned.Pictures("dddd dddd dddd, MMMM dd, yyyy", "HH:mm:ss");
    std::remove(Path().c_str());
    EventLog log(WidePath(), 2, 0);
    ASSERT_TRUE(log.WriteEntry(when, 1000, "a.cpp", 5, "m"));
    const std::string full = "Wednesday Wednesday Wednesday, September 30, 2026 10:20:30.250";
    EXPECT_TRUE(SameBytes(ReadFile(Path()),
                          RingFile(2, {Entry{full.substr(0, 48), "1000", "a.cpp", "5", "m"}})));
  }
}
#endif

TEST_F(EventLogTest, CapacityZeroIsHeaderAndFooterAndSkipsEntries) {
  EventLog log(WidePath(), 0, 0);
  ASSERT_TRUE(log.IsOpen());
  const std::string before = ReadFile(Path());
  EXPECT_EQ(before.size(), 643u);
  EXPECT_EQ(before, NewFile(0));
  EXPECT_TRUE(Put(log, Numbered(1)));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), before));
}

// A time that has no text (beyond the calendar) fails an entry that would be
// written, but not one that is skipped: a log of no rows takes every entry.
TEST_F(EventLogTest, TimeWithoutTextFailsOnlyAnEntryThatWouldBeWritten) {
  const AbsTime beyond = AbsTime::FromParts(INT64_MAX, 0);
  for (std::uint32_t rows : {0u, 2u}) {
    SCOPED_TRACE(rows);
    std::remove(Path().c_str());
    EventLog log(WidePath(), rows, 0);
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(log.WriteEntry(beyond, 1000, "a.cpp", 1, "m"), rows == 0);
    EXPECT_TRUE(SameBytes(ReadFile(Path()), NewFile(rows)));
  }
}

TEST_F(EventLogTest, PriorityBelowTheMinimumIsSkipped) {
  EventLog log(WidePath(), 2, 500);
  EXPECT_TRUE(log.WriteEntry(InvalidAbsTime, 499, "a.cpp", 1, "low"));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), NewFile(2)));
  EXPECT_TRUE(log.WriteEntry(InvalidAbsTime, 500, "a.cpp", 1, "high"));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(2, {Entry{"", "500", "a.cpp", "1", "high"}})));
}

TEST_F(EventLogTest, HundredThousandRowsGiveTheLargestLog) {
  {
    EventLog log(WidePath(), 100000, 0);
    ASSERT_TRUE(Put(log, Numbered(1)));
  }
  const std::string bytes = ReadFile(Path());
  ASSERT_EQ(bytes.size(), 643u + 685u * 99999);
  EXPECT_TRUE(SameBytes(bytes, RingFile(99999, Numbered(1, 1))));
  {
    // Asking for more again is the same capacity: the ring goes on.
    EventLog log(WidePath(), 4000000000u, 0);
    ASSERT_TRUE(Put(log, Numbered(2)));
  }
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(99999, Numbered(1, 2))));
}

TEST_F(EventLogTest, FileThatCannotBeCreatedLeavesTheLogClosed) {
  const std::string path = dir.File("missing/folder/host.html");
  EventLog log(DLLWString(path.c_str()), 3, 0);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(Put(log, Numbered(1)));
  struct stat st;
  EXPECT_NE(::stat(path.c_str(), &st), 0);
}

// A file that holds no log this library wrote: an empty one is simply built;
// anything else is damaged, and is kept under a name of its own,
// host.damaged-<UTC time>.html, before a new log takes its place, whose first
// row says where it went.
TEST_F(EventLogTest, DamagedLogsAreKeptAsideAndStartedAnew) {
  const std::string good = RingFile(3, Numbered(1, 2));
  auto withCounters = [&](const std::string& counters) { return counters + good.substr(54); };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"shorter than the counters", good.substr(0, 30)},
      {"cut inside the rows", good.substr(0, good.size() - 700)},
      {"one byte longer", good + "x"},
      {"one byte shorter", good.substr(0, good.size() - 1)},
      {"garbage digits", withCounters("<!--2x        -->\n<!--2         -->\n<!--3         -->\n")},
      {"NUL in a counter", withCounters(std::string("<!--2\0        -->\n", 18) +
                                        "<!--2         -->\n<!--3         -->\n")},
      {"no digits", withCounters("<!--          -->\n<!--2         -->\n<!--3         -->\n")},
      {"leading blank", withCounters("<!-- 2        -->\n<!--2         -->\n<!--3         -->\n")},
      {"more than 32 bits",
       withCounters("<!--4294967298-->\n<!--2         -->\n<!--3         -->\n")},
      {"latest above used",
       withCounters("<!--1         -->\n<!--2         -->\n<!--3         -->\n")},
      {"latest 0 with used rows",
       withCounters("<!--2         -->\n<!--0         -->\n<!--3         -->\n")},
      {"latest above capacity",
       withCounters("<!--3         -->\n<!--4         -->\n<!--3         -->\n")},
      {"used above capacity",
       withCounters("<!--4         -->\n<!--2         -->\n<!--3         -->\n")},
      {"capacity unlike the size",
       withCounters("<!--2         -->\n<!--2         -->\n<!--9         -->\n")},
      {"capacity above the largest",
       std::string("<!--2         -->\n<!--2         -->\n<!--100000    -->\n") +
           std::string(643 + 685 * 2 - 54, ' ')},
      {"broken comment", withCounters("<!-x2         -->\n<!--2         -->\n<!--3         -->\n")},
      {"not a log at all", std::string(643 + 685 * 3, '\0')},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "case" + std::to_string(++number);
    const std::string folder = dir.File(name);
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    const std::string path = dir.File(name + "/host.html");
    WriteFile(path, c.bytes);
    {
      EventLog log(DLLWString(path.c_str()), 3, 0);
      ASSERT_TRUE(log.IsOpen());
      ASSERT_TRUE(Put(log, Numbered(9)));
    }
    std::set<std::string> names = testsupport::FolderNames(folder);
    ASSERT_EQ(names.count("host.html"), 1u);
    names.erase("host.html");
    eventlog_model::Contents contents;
    ASSERT_TRUE(eventlog_model::CheckLog(ReadFile(path), contents));
    if (c.bytes.empty()) {
      EXPECT_TRUE(names.empty());
      EXPECT_TRUE(SameBytes(ReadFile(path), RingFile(3, {Numbered(9)})));
      continue;
    }
    // One copy, named by the time, holding the damaged bytes as they were.
    ASSERT_EQ(names.size(), 1u);
    const std::string kept = *names.begin();
    EXPECT_EQ(kept.size(), std::string("host.damaged-20261231T235959Z.html").size()) << kept;
    EXPECT_EQ(kept.rfind("host.damaged-", 0), 0u) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 6), "Z.html") << kept;
    EXPECT_EQ(ReadFile(dir.File(name + "/" + kept)), c.bytes);
    ASSERT_EQ(contents.entries.size(), 2u);
    const Entry& note = contents.entries[0];
    EXPECT_EQ(note.description, "The damaged log before this one was kept as " + kept);
    EXPECT_EQ(note.module, "osdep\\EventLog");
    EXPECT_EQ(note.line, "0");
    EXPECT_EQ(note.priority, "1000");
    EXPECT_FALSE(note.time.empty());
    EXPECT_EQ(contents.entries[1].description, Numbered(9).description);
  }
}

// Of the damaged copies of one log, the newest three are kept.
TEST_F(EventLogTest, TheNewestThreeDamagedCopiesAreKept) {
  for (int i = 1; i <= 5; ++i) {
    WriteFile(Path(), "damaged " + std::to_string(i));
    EventLog log(WidePath(), 3, 0);
    ASSERT_TRUE(log.IsOpen());
  }
  std::set<std::string> kept;
  for (const std::string& name : testsupport::FolderNames(dir.path())) {
    if (name != "host.html") kept.insert(ReadFile(dir.File(name)));
  }
  EXPECT_EQ(kept, (std::set<std::string>{"damaged 3", "damaged 4", "damaged 5"}));
}

// Temporary files have names of their own: a file or folder at the fixed
// name of old, host.html.new, blocks nothing and is left alone, and a
// temporary that a builder of this user left when it died is removed.
TEST_F(EventLogTest, PlantedAndStaleTemporariesBlockNothing) {
  {
    EventLog log(WidePath(), 3, 0);
    ASSERT_TRUE(Put(log, Numbered(1)));
  }
  ASSERT_EQ(0, ::mkdir(dir.File("host.html.new").c_str(), 0700));
  WriteFile(dir.File("host.html.new-Ab12Cd"), "left by a builder that died");
  WriteFile(dir.File("host.html.new-longer1"), "not a temporary of the log");
  for (std::uint32_t rows : {5u, 4u}) {
    EventLog log(WidePath(), rows, 0);
    ASSERT_TRUE(Put(log, Numbered(static_cast<int>(rows))));
  }
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(4, {Numbered(1), Numbered(5), Numbered(4)})));
  EXPECT_EQ(testsupport::FolderNames(dir.path()),
            (std::set<std::string>{"host.html", "host.html.new", "host.html.new-longer1"}));
  // A file at the old fixed name instead of a folder.
  std::filesystem::remove(dir.File("host.html.new"));
  WriteFile(dir.File("host.html.new"), "planted");
  {
    EventLog log(WidePath(), 6, 0);
    ASSERT_TRUE(Put(log, Numbered(6)));
  }
  EXPECT_EQ(ReadFile(dir.File("host.html.new")), "planted");
  eventlog_model::Contents contents;
  ASSERT_TRUE(eventlog_model::CheckLog(ReadFile(Path()), contents));
  EXPECT_EQ(contents.capacity, 6u);
  EXPECT_EQ(contents.entries.size(), 4u);
}

// A read or write that fails while an entry is placed: false, the counters
// in the file still describe the entry before, and the next entry, in this
// process or the next, lands where the failed one should have. Every call is
// tried in turn, for a log that wrote the row before and for one that just
// opened the file, where the new row follows the old one (both go in one
// write after the old one is read back) and where the ring wraps.
TEST_F(EventLogTest, FailedReadOrWriteKeepsTheCountersOfTheLastCompleteEntry) {
  using faults::FileOp;
  struct Case {
    const char* name;
    int before;  // entries before the failing one, in a ring of 3
    std::uint32_t reads;
    std::uint32_t writes;
  };
  // Reads: the counters (and the old row); writes: the rows (or the old
  // row's prefix and the new row), then the counters.
  const Case cases[] = {{"new row follows the old one", 1, 2, 2}, {"ring wraps", 3, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Entry> first = Numbered(1, c.before);
    const std::string afterFirst = RingFile(3, first);
    std::vector<Entry> withNext = first;
    withNext.push_back(Numbered(9));
    for (bool reopenedBefore : {false, true}) {
      SCOPED_TRACE(reopenedBefore ? "log opened just before the entry"
                                  : "log wrote the entry before");
      for (FileOp op : {FileOp::Read, FileOp::Write}) {
        SCOPED_TRACE(op == FileOp::Read ? "read" : "write");
        std::uint32_t calls = 0;
        for (std::uint32_t n = 1; n < 10; ++n) {
          SCOPED_TRACE("call " + std::to_string(n));
          for (bool reopenAfter : {false, true}) {
            SCOPED_TRACE(reopenAfter ? "next entry after reopening" : "next entry in the same log");
            std::remove(Path().c_str());
            auto log = std::make_unique<EventLog>(WidePath(), 3, 0);
            for (const Entry& e : first) ASSERT_TRUE(Put(*log, e));
            if (reopenedBefore) log = std::make_unique<EventLog>(WidePath(), 3, 0);
            bool written;
            {
              faults::ScopedFileFaults disarm;
              faults::FailNthFileCall(op, n);
              written = Put(*log, Numbered(8));
            }
            if (written) {  // fewer calls than n: every one has been tried
              calls = n - 1;
              std::vector<Entry> all = first;
              all.push_back(Numbered(8));
              EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, all)));
              break;
            }
            EXPECT_EQ(ReadFile(Path()).substr(0, 54), afterFirst.substr(0, 54));
            if (reopenAfter) log = std::make_unique<EventLog>(WidePath(), 3, 0);
            ASSERT_TRUE(Put(*log, Numbered(9)));
            EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, withNext)));
          }
          if (calls != 0) break;
        }
        EXPECT_EQ(calls, op == FileOp::Read ? c.reads : c.writes);
      }
    }
  }
}

TEST_F(EventLogTest, ShortWritesAreCompleted) {
  for (bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "log opened just before the entry" : "log wrote the entry before");
    std::remove(Path().c_str());
    auto log = std::make_unique<EventLog>(WidePath(), 3, 0);
    ASSERT_TRUE(Put(*log, Numbered(1)));
    if (reopened) log = std::make_unique<EventLog>(WidePath(), 3, 0);
    faults::ScopedFileFaults disarm;
    faults::ShortenNthWrite(1, 100);  // the old row and the new one
    ASSERT_TRUE(Put(*log, Numbered(2)));
    faults::ShortenNthWrite(2, 10);  // the next entry's counters
    ASSERT_TRUE(Put(*log, Numbered(3)));
    EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, Numbered(1, 3))));
  }
}

TEST_F(EventLogTest, FailedWriteWhileInitialisingClosesTheLog) {
  faults::ScopedFileFaults disarm;
  faults::FailNthFileCall(faults::FileOp::Write, 2);
  EventLog log(WidePath(), 3000, 0);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(Put(log, Numbered(1)));
}

// Two objects on one file that want different sizes: the one that opens
// later resizes the file, once, and from then on both follow the file's
// capacity; the other object notices that the file was replaced and writes
// into the new one.
TEST_F(EventLogTest, TheFileCapacityWinsForEveryWriter) {
  EventLog small(WidePath(), 3, 0);
  ASSERT_TRUE(Put(small, Numbered(1)));
  EventLog large(WidePath(), 5, 0);
  ASSERT_TRUE(large.IsOpen());
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(5, Numbered(1, 1))));
  for (int i = 2; i <= 7; ++i) ASSERT_TRUE(Put(i % 2 == 0 ? small : large, Numbered(i)));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(5, Numbered(1, 7))));
}

// A rebuild that fails at any write (a full disk) or at the sync leaves the
// old file byte for byte and nothing beside it. A resize that fails keeps the
// log open in its old layout; a new log that cannot be built stays closed.
TEST_F(EventLogTest, FailedRebuildKeepsTheOldFileWhole) {
  const std::string old = RingFile(3, Numbered(1, 4));
  struct Case {
    const char* name;
    std::string before;
    std::uint32_t rows;
    bool staysOpen;
  };
  const Case cases[] = {
      {"resize", old, 5000, true},
      {"damaged file started anew", old.substr(0, 700), 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t n = 1;; ++n) {
      SCOPED_TRACE("write " + std::to_string(n));
      WriteFile(Path(), c.before);
      bool failed;
      {
        faults::ScopedFileFaults disarm;
        faults::FailNthFileCall(faults::FileOp::Write, n, ENOSPC);
        EventLog log(WidePath(), c.rows, 0);
        failed = ReadFile(Path()) == c.before;
        if (failed) {
          EXPECT_EQ(log.IsOpen(), c.staysOpen);
          EXPECT_EQ(testsupport::FolderNames(dir.path()), std::set<std::string>{"host.html"});
          if (c.staysOpen) {
            faults::ClearFileFaults();
            ASSERT_TRUE(Put(log, Numbered(5)));
            EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, Numbered(1, 5))));
          }
        }
      }
      if (!failed) break;  // fewer writes than n: every one has been tried
      ASSERT_LT(n, 100u);
    }
  }
}

// Threads that each open the log for themselves share it through the file
// lock alone (no process lock is taken here).
TEST(EventLogConcurrencyTest, ThreadsWithTheirOwnObjectsKeepEveryEntry) {
  TempFolder dir{"tl-log-", Removal::BestEffort};
  const std::string path = dir.File("threads.html");
  constexpr int kThreads = 4;
  constexpr int kEntries = 100;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      EventLog log(DLLWString(path.c_str()), kThreads * kEntries, 0);
      for (int i = 0; i < kEntries; ++i) {
        const std::string text = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (!log.WriteEntry(InvalidAbsTime, 1000, "thread.cpp", i, text.c_str())) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  eventlog_model::Contents contents;
  ASSERT_TRUE(eventlog_model::CheckLog(ReadFile(path), contents));
  std::set<std::string> seen;
  for (const Entry& e : contents.entries) seen.insert(e.description);
  EXPECT_EQ(contents.entries.size(), static_cast<std::size_t>(kThreads * kEntries));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEntries));
}

// The process dies after the new row reached the file and before the
// counters did: the next process takes the counters of the entry before and
// writes its entry over the orphaned row.
TEST_F(EventLogTest, CrashBetweenRowAndCountersLosesOnlyThatEntry) {
  {
    EventLog log(WidePath(), 3, 0);
    ASSERT_TRUE(Put(log, Numbered(1)));
  }
#ifdef _WIN32
  // Windows has no fork: the crashed writer is a log that is never destroyed
  // (no destructor, no clean-up, its file left open as a dead process would
  // leave it until the system closes it).
  {
    faults::ScopedFileFaults disarm;
    auto* log = new EventLog(WidePath(), 3, 0);
    faults::FailNthFileCall(faults::FileOp::Write, 2);  // the counters
    ASSERT_FALSE(Put(*log, Numbered(2)));
  }
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* log = new EventLog(WidePath(), 3, 0);
    faults::FailNthFileCall(faults::FileOp::Write, 2);  // the counters
    const bool written = Put(*log, Numbered(2));
    ::_exit(written ? 1 : 0);  // no destructors, no clean-up: a crash
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
#endif
  const std::string crashed = ReadFile(Path());
  EXPECT_NE(crashed.find("message number 2"), std::string::npos);  // the orphaned row
  EXPECT_EQ(crashed.substr(0, 54), RingFile(3, Numbered(1, 1)).substr(0, 54));

  EventLog log(WidePath(), 3, 0);
  ASSERT_TRUE(Put(log, Numbered(3)));
  EXPECT_TRUE(SameBytes(ReadFile(Path()), RingFile(3, {Numbered(1), Numbered(3)})));
}

}  // namespace
}  // namespace tl::kestrel::osdep
