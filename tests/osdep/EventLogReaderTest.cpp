// SPDX-License-Identifier: MIT
// tl-eventlog, the command-line reader of the event log, run as a program.

#include <gtest/gtest.h>
#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

#include "EventLogModel.h"
#include "TempFolder.h"
#include "osdep/AbsTime.h"
#include "osdep/AbsTimeToString.h"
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
  const AbsTime when = AbsTime::FromParts(3'800'000'000LL, 0);
  const std::string time =
      DLLString(AbsTimeToString(when, nullptr, nullptr, 3, kZoneLocal, false, nullptr)).c_str();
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
  EXPECT_EQ(run.out, time.substr(0, 48) + "\t1000\tsrc/a.cpp\t30\tmessage 3\n" +
                         time.substr(0, 48) + "\t1000\tsrc/a.cpp\t40\tmessage 4\n" +
                         "\t7\tb\\\\c.cpp\t5\ttab\\there\n");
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

TEST_F(EventLogReaderTest, DamagedFilesGiveAClearErrorAndStatusOne) {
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
    const Outcome run = Reader(Quote(dir.File("damaged.html")), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tl-eventlog: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const Outcome missing = Reader(Quote(dir.File("missing.html")), dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

#ifndef _WIN32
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
