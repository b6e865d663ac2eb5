// SPDX-License-Identifier: MIT
// Several processes on one event log: real writer processes (the
// tl_eventlog_writer helper), real files, kills at random moments and a
// small file system that fills up.
#ifdef TL_EVENTLOG_WRITER

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EventLogModel.h"
#include "OsServicesSupport.h"
#include "TempFolder.h"
#include "osdep/EventLog.h"

extern char** environ;

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::CheckLog;
using eventlog_model::Contents;
using eventlog_model::ReadFile;
using testsupport::Removal;
using testsupport::TempFolder;

// One running writer: its process, the read end of its standard output and
// what has been read from it so far.
struct Writer {
  pid_t pid = -1;
  int output = -1;
  std::string out;
};

// Starts a writer; with `pause` above zero it waits that many microseconds
// after each entry.
Writer StartWriter(const std::string& path, std::uint32_t rows, int count, const std::string& tag,
                   long pause = 0) {
  Writer writer;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return writer;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const std::string rowsText = std::to_string(rows);
  const std::string countText = std::to_string(count);
  const std::string pauseText = std::to_string(pause);
  char* argv[] = {const_cast<char*>(TL_EVENTLOG_WRITER),
                  const_cast<char*>(path.c_str()),
                  const_cast<char*>(rowsText.c_str()),
                  const_cast<char*>(countText.c_str()),
                  const_cast<char*>(tag.c_str()),
                  pause > 0 ? const_cast<char*>(pauseText.c_str()) : nullptr,
                  nullptr};
  if (::posix_spawn(&writer.pid, TL_EVENTLOG_WRITER, &actions, nullptr, argv, environ) != 0)
    writer.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  writer.output = pipeEnds[0];
  return writer;
}

// Reads the writer's output until it has reported `lines` returned entries
// or closed its output; false when it closed first.
bool AwaitReturned(Writer& writer, std::size_t lines) {
  char buffer[4096];
  while (static_cast<std::size_t>(std::count(writer.out.begin(), writer.out.end(), '\n')) < lines) {
    const ssize_t n = ::read(writer.output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    writer.out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for the writer; its exit status (-1 when killed) and, in `done`, the
// numbers of the entries whose write had returned.
int FinishWriter(Writer& writer, std::set<int>& done) {
  AwaitReturned(writer, SIZE_MAX);
  ::close(writer.output);
  int status = 0;
  while (::waitpid(writer.pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string& out = writer.out;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    done.insert(std::stoi(out.substr(start, end - start)));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, int> CountDescriptions(const Contents& contents) {
  std::map<std::string, int> seen;
  for (const eventlog_model::Entry& e : contents.entries) ++seen[e.description];
  return seen;
}

TEST(EventLogConcurrencyTest, FourProcessesKeepEveryEntryExactlyOnce) {
  TempFolder dir{"tl-log-", Removal::BestEffort};
  const std::string path = dir.File("shared.html");
  constexpr int kWriters = 4;
  constexpr int kEntries = 500;
  std::vector<Writer> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(
        StartWriter(path, kWriters * kEntries + 100, kEntries, "w" + std::to_string(w)));
  for (Writer& writer : writers) {
    ASSERT_GT(writer.pid, 0);
    std::set<int> done;
    EXPECT_EQ(FinishWriter(writer, done), 0);
    EXPECT_EQ(done.size(), static_cast<std::size_t>(kEntries));
  }
  Contents contents;
  ASSERT_TRUE(CheckLog(ReadFile(path), contents));
  EXPECT_EQ(contents.capacity, static_cast<std::uint32_t>(kWriters * kEntries + 100));
  EXPECT_EQ(contents.used, static_cast<std::uint32_t>(kWriters * kEntries));
  const std::map<std::string, int> seen = CountDescriptions(contents);
  for (int w = 0; w < kWriters; ++w) {
    int last = -1;
    for (int i = 0; i < kEntries; ++i) {
      const std::string d = "w" + std::to_string(w) + "-" + std::to_string(i);
      const auto found = seen.find(d);
      EXPECT_TRUE(found != seen.end() && found->second == 1) << d;
    }
    // Each writer's own entries stay in the order it wrote them.
    for (const eventlog_model::Entry& e : contents.entries) {
      if (e.description.rfind("w" + std::to_string(w) + "-", 0) != 0) continue;
      const int i = std::stoi(e.line);
      EXPECT_GT(i, last);
      last = i;
    }
  }
}

// Writers that want different sizes are killed at random moments while they
// resize the log and while they write. One writer runs at a time, so the
// entries have one order: run by run, in each run by number. After each kill
// the path holds a valid log, each entry in it once, with every returned
// entry among them that the ring still has room for. Only an entry cut short
// may show until the next entry completes: its colours lag, and in a full
// ring it stands in the oldest entry's row. A writer that finished leaves the
// colours right.
//
// The kills follow the writer's pace, whatever the machine's load: in odd
// runs they fall at a random time up to a little after the time the writers
// have lately taken to open and resize the log; in even runs, whose writer
// waits a little after each entry, just after a random number of entries
// have returned. The runs stop after a number of them or a time, whichever
// comes first, but not before a least number; the checks hold over every run
// made.
TEST(EventLogConcurrencyTest, KilledWritersLeaveAValidLogWithEveryReturnedEntry) {
  TempFolder dir{"tl-log-", Removal::BestEffort};
  const std::string path = dir.File("killed.html");
  constexpr int kMaxRuns = 300;
  constexpr int kMinRuns = 60;
  constexpr int kEntriesPerRun = 200;
  constexpr long kPauseMicroseconds = 50;
  const std::uint32_t sizes[] = {2000, 2600};
  std::mt19937 random(20261230);
  std::uniform_int_distribution<std::size_t> returnedBeforeKill(1, kEntriesPerRun - 1);
  // The time from a writer's start to its first returned entry, as last seen.
  std::chrono::microseconds opening{0};
  // The returned entries of each run, in order.
  std::vector<std::vector<int>> returned;
  // The ring keeps at least as many entries as the smaller size less one (an
  // entry cut short may stand in the oldest one's row), and each run places
  // at most one more than it reports: the returned entries of the last runs
  // that fit are all there.
  const int recentRuns = static_cast<int>((sizes[0] - 1) / (kEntriesPerRun + 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int killedWhileWriting = 0;
  int killedWhileOpening = 0;
  for (int run = 0;
       run < kMinRuns || (run < kMaxRuns && std::chrono::steady_clock::now() < deadline); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::uint32_t rows = sizes[run % 2];
    const bool killed = run > 0;
    const bool timed = run % 2 == 1;
    const auto started = std::chrono::steady_clock::now();
    Writer writer = StartWriter(path, rows, kEntriesPerRun, "r" + std::to_string(run),
                                killed && !timed ? kPauseMicroseconds : 0);
    ASSERT_GT(writer.pid, 0);
    if (timed) {
      std::uniform_int_distribution<long> delay(0, opening.count() * 6 / 5 + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    } else if (AwaitReturned(writer, 1)) {
      opening = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - started);
      if (killed) AwaitReturned(writer, returnedBeforeKill(random));
    }
    if (killed) ::kill(writer.pid, SIGKILL);
    std::set<int> done;
    const int status = FinishWriter(writer, done);
    if (!killed) {
      ASSERT_EQ(status, 0);
    }
    EXPECT_TRUE(status == -1 || status == 0) << status;
    if (status == -1 && !done.empty() && done.size() < kEntriesPerRun) ++killedWhileWriting;
    if (status == -1 && done.empty()) ++killedWhileOpening;
    returned.emplace_back(done.begin(), done.end());

    Contents contents;
    ASSERT_TRUE(CheckLog(ReadFile(path), contents, status != 0));
    // The log's entries as (run, number), each once.
    std::set<std::pair<int, int>> held;
    for (const eventlog_model::Entry& e : contents.entries) {
      const std::size_t dash = e.description.find('-');
      ASSERT_TRUE(
          held.emplace(std::stoi(e.description.substr(1, dash - 1)), std::stoi(e.line)).second)
          << e.description << " twice";
    }
    for (int r = std::max(0, run - recentRuns + 1); r <= run; ++r) {
      for (int i : returned[r]) {
        if (held.count({r, i}) == 0) {
          FAIL() << "entry " << i << " of run " << r << " was lost";
        }
      }
    }
  }
  EXPECT_GT(killedWhileWriting, 0) << "no kill fell among the entries";
  EXPECT_GT(killedWhileOpening, 0) << "no kill fell before the first entry";
  // The next open goes on with the log.
  EventLog log(DLLWString(path.c_str()), sizes[0], 0);
  ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "after.cpp", 1, "after the kills"));
  Contents contents;
  ASSERT_TRUE(CheckLog(ReadFile(path), contents));
  EXPECT_EQ(contents.entries.back().description, "after the kills");
  EXPECT_EQ(contents.capacity, sizes[0]);
}

// A small tmpfs, mounted for the test, that is full when a log is resized
// or created on it.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    m_mounted = ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=512k,mode=0700") == 0;
    if (!m_mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  void TearDown() override {
    if (m_mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
  }

  // Fills the file system to its last byte.
  static void Fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
  }

  TempFolder dir{"tl-full-", Removal::BestEffort};
  bool m_mounted = false;
};

TEST_F(FullDiskTest, ResizeAndCreationKeepTheOldLogWhole) {
  const std::string path = dir.File("host.html");
  {
    EventLog log(DLLWString(path.c_str()), 200, 0);
    ASSERT_TRUE(log.IsOpen());
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(
          log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", i, ("old " + std::to_string(i)).c_str()));
  }
  const std::string before = ReadFile(path);
  Fill(dir.File("filler"));

  // A resize that finds no room: the old log stays as it was, and the
  // entries of the object that wanted it go into the old layout.
  {
    EventLog log(DLLWString(path.c_str()), 500, 0);
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(testsupport::Exists(path + ".new"));
    ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 9, "into the old layout"));
  }
  Contents contents;
  ASSERT_TRUE(CheckLog(ReadFile(path), contents));
  EXPECT_EQ(contents.capacity, 200u);
  ASSERT_EQ(contents.entries.size(), 6u);
  EXPECT_EQ(contents.entries.back().description, "into the old layout");
  const std::string kept = ReadFile(path);

  // Creating a second log finds no room either: it stays closed, leaves no
  // half-built file, and the first log is untouched.
  const std::string other = dir.File("other.html");
  EventLog log(DLLWString(other.c_str()), 200, 0);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(ReadFile(other), "");
  EXPECT_FALSE(testsupport::Exists(other + ".new"));
  EXPECT_EQ(ReadFile(path), kept);
}

// Another user's log (mode 0600) in a folder every user may write: a process
// that cannot open it leaves it alone and builds nothing beside it.
TEST(EventLogProcessTest, AnotherUsersLogIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  TempFolder dir{"tl-log-", Removal::BestEffort};
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 01777));
  const std::string path = dir.File("host.html");
  {
    EventLog log(DLLWString(path.c_str()), 3, 0);
    ASSERT_TRUE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 1, "the owner's"));
  }
  const std::string before = ReadFile(path);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    EventLog log(DLLWString(path.c_str()), 5, 0);
    const bool refused =
        !log.IsOpen() && !log.WriteEntry(InvalidAbsTime, 1000, "b.cpp", 2, "another's");
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(testsupport::Exists(path + ".new"));
}

}  // namespace
}  // namespace tl::kestrel::osdep

#endif  // TL_EVENTLOG_WRITER
