// SPDX-License-Identifier: MIT
// tl-eventlog, the command-line reader of the event log, run as a program.

#include <gtest/gtest.h>
#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "EventLogModel.h"
#include "PinnedTimeText.h"
#include "TempFolder.h"
#include "osdep/AbsTime.h"
#include "osdep/EventLog.h"

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::ReadFile;
using eventlog_model::WriteFile;
using testsupport::Removal;
using testsupport::TempFolder;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// One argument as the shell that runs the reader reads it: single quotes for
// a POSIX shell, double quotes for the Windows command processor.
std::string Quote(const std::string& text) {
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  return "'" + text + "'";
#endif
}

#ifdef _WIN32
// Windows: the reader beside this program in the build's bin folder (the
// build's own path for it is the build machine's, not a Windows one).
std::string ReaderProgram() {
  char program[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, program, sizeof program);
  std::string folder(program, length < sizeof program ? length : 0);
  folder.erase(folder.find_last_of('\\') + 1);
  return folder + "tl-eventlog.exe";
}
#endif

Outcome Reader(const std::string& arguments, const TempFolder& dir) {
  Outcome run;
#ifdef TL_EVENTLOG_TOOL
  const std::string errFile = dir.File("stderr.txt");
#ifdef _WIN32
  // The command processor drops the first and the last quote of a line that
  // holds several quoted parts, so the whole line gets one more pair. Its
  // output is read in text mode: the program's line ends come back as \n.
  const std::string command =
      "\"" + Quote(ReaderProgram()) + " " + arguments + " 2>" + Quote(errFile) + "\"";
  FILE* pipe = ::_popen(command.c_str(), "rt");
#else
  const std::string command = Quote(TL_EVENTLOG_TOOL) + " " + arguments + " 2>" + Quote(errFile);
  FILE* pipe = ::popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
#ifdef _WIN32
  run.status = ::_pclose(pipe);  // the program's exit status
#else
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  run.err = ReadFile(errFile);
#else
  (void)arguments;
  (void)dir;
#endif
  return run;
}

class EventLogReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef TL_EVENTLOG_TOOL
    GTEST_SKIP() << "tl-eventlog is not part of this build";
#endif
  }
  std::string Path() const { return dir.File("host.html"); }
  std::string Quoted() const { return Quote(Path()); }
  TempFolder dir{"tl-log-", Removal::BestEffort};
};

TEST_F(EventLogReaderTest, PrintsTheEntriesOldestFirstTabSeparated) {
  testsupport::PinnedTimeText pinned;
#ifdef _WIN32
  if (!pinned.UnitedStatesPictures()) GTEST_SKIP() << "the user's pictures are not M/d/yyyy";
#endif
  const AbsTime when = AbsTime::FromParts(3'800'000'000LL, 0x8000000000000000ull);
  const std::string time = testsupport::kPinnedTimeCell;
  {
    EventLog log(DLLWString(Path().c_str()), 3, 0);
    for (int i = 1; i <= 4; ++i) {
      const std::string message = "message " + std::to_string(i);
      ASSERT_TRUE(log.WriteEntry(when, 1000, "src/a.cpp", i * 10, message.c_str()));
    }
    ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 7, "b\\c.cpp", 5, "tab\there"));
  }
  const Outcome run = Reader(Quoted(), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, time + "\t1000\tsrc/a.cpp\t30\tmessage 3\n" + time +
                         "\t1000\tsrc/a.cpp\t40\tmessage 4\n" + "\t7\tb\\\\c.cpp\t5\ttab\\there\n");
}

TEST_F(EventLogReaderTest, JsonGivesOneEscapedObjectPerLine) {
  {
    EventLog log(DLLWString(Path().c_str()), 5, 0);
    ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 94, "plain"));
    ASSERT_TRUE(
        log.WriteEntry(InvalidAbsTime, 2, "q\"b\\.cpp", 1, "line\nbreak \xC3\xA9 bad \xFF end"));
  }
  const Outcome run = Reader("--json " + Quoted(), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"time\":\"\",\"priority\":1000,\"module\":\"a.cpp\",\"line\":94,\"description\":"
            "\"plain\"}\n"
            "{\"time\":\"\",\"priority\":2,\"module\":\"q\\\"b\\\\.cpp\",\"line\":1,"
            "\"description\":\"line\\u000abreak \xC3\xA9 bad \\ufffd end\"}\n");
}

TEST_F(EventLogReaderTest, FreshLogPrintsNothing) {
  { EventLog log(DLLWString(Path().c_str()), 4, 0); }
  const Outcome run = Reader(Quoted(), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

// --strict refuses a damaged file whole, as the first fault it finds says.
TEST_F(EventLogReaderTest, StrictRefusesADamagedFileWithAClearErrorAndStatusOne) {
  {
    EventLog log(DLLWString(Path().c_str()), 3, 0);
    ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 94, "plain"));
  }
  const std::string good = ReadFile(Path());
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  auto with = [&](std::size_t at, const std::string& text) {
    std::string bytes = good;
    bytes.replace(at, text.size(), text);
    return bytes;
  };
  const Case cases[] = {
      {"empty", "", "no counter lines"},
      {"garbage counters", with(4, "x"), "no counter lines"},
      {"counters beyond the file", with(40, "4"), "counters do not fit"},
      {"cut short", good.substr(0, good.size() - 1), "counters do not fit"},
      {"header", with(60, "X"), "header"},
      {"footer", with(good.size() - 3, "X"), "footer"},
      {"row markup", with(618 + 685 + 95, "X"), "row 2 is damaged"},
      {"row start", with(618 + 2 * 685 + 5, "X"), "row 3 has a damaged start"},
      {"priority", with(618 + 112, "abc"), "row 1 holds no priority"},
      {"leading zero", with(618 + 404, "094"), "row 1 holds no priority or line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("damaged.html"), c.bytes);
    const Outcome run = Reader("--strict " + Quote(dir.File("damaged.html")), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tl-eventlog: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const Outcome missing = Reader(Quote(dir.File("missing.html")), dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

// Without --strict the reader prints every entry of a good row and reports
// each damaged part on standard error, rows by their numbers, with status 1.
TEST_F(EventLogReaderTest, ReadsWhatItCanOfADamagedFile) {
  {
    EventLog log(DLLWString(Path().c_str()), 4, 0);
    for (int i = 1; i <= 6; ++i) {
      const std::string message = "entry " + std::to_string(i);
      ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", i, message.c_str()));
    }
  }
  // Rows 1 to 4 hold entries 5, 6, 3, 4; row 2 is the newest.
  const std::string good = ReadFile(Path());
  auto with = [&](std::vector<std::pair<std::size_t, std::string>> edits) {
    std::string bytes = good;
    for (const auto& [at, text] : edits) bytes.replace(at, text.size(), text);
    return bytes;
  };
  auto line = [](int i) {
    return "\t1000\ta.cpp\t" + std::to_string(i) + "\tentry " + std::to_string(i) + "\n";
  };
  const std::size_t row1 = 618, row3 = 618 + 2 * 685, row4 = 618 + 3 * 685;
  struct Case {
    const char* name;
    std::string bytes;
    std::string out;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"one row's markup",
       with({{row3 + 95, "X"}}),
       line(4) + line(5) + line(6),
       {"row 3 is damaged"}},
      {"two rows",
       with({{row1 + 5, "X"}, {row4 + 112, "abc"}}),
       line(3) + line(6),
       {"row 1 has a damaged start", "row 4 holds no priority or line number"}},
      {"the counters",
       with({{4, "x"}}),
       line(3) + line(4) + line(5) + line(6),
       {"no counter lines"}},
      {"counters that do not fit",
       with({{22, "0"}}),
       line(3) + line(4) + line(5) + line(6),
       {"counters do not fit"}},
      {"the header and the footer",
       with({{60, "X"}, {good.size() - 3, "X"}}),
       line(3) + line(4) + line(5) + line(6),
       {"header", "footer"}},
      {"cut inside the last row",
       good.substr(0, row4 + 300),
       line(3) + line(5) + line(6),
       {"counters do not fit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("damaged.html"), c.bytes);
    const Outcome run = Reader(Quote(dir.File("damaged.html")), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    for (const std::string& says : c.says) {
      EXPECT_NE(run.err.find("tl-eventlog: " + dir.File("damaged.html") + ": "), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    }
  }
}

#ifndef _WIN32
// A link is not followed, and the message says what it is.
TEST_F(EventLogReaderTest, RefusesASymbolicLink) {
  { EventLog log(DLLWString(Path().c_str()), 2, 0); }
  ASSERT_EQ(0, ::symlink(Path().c_str(), dir.File("link.html").c_str()));
  const Outcome run = Reader(Quote(dir.File("link.html")), dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tl-eventlog: " + dir.File("link.html") + ": is a symbolic link\n");
}

// Opening a FIFO for reading would wait for a writer for ever; a device or a
// folder is no log either.
TEST_F(EventLogReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const std::string fifo = dir.File("fifo.html");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  for (const std::string& path : {fifo, std::string("/dev/null"), dir.path()}) {
    SCOPED_TRACE(path);
    const Outcome run = Reader(Quote(path), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tl-eventlog: " + path + ": not a regular file"), std::string::npos)
        << run.err;
  }
}
#endif

TEST_F(EventLogReaderTest, BadUsageGivesStatusTwo) {
  for (const char* arguments : {"", "--bogus x", "a b"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = Reader(arguments, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: tl-eventlog"), std::string::npos);
  }
}

}  // namespace
}  // namespace tl::kestrel::osdep
