// SPDX-License-Identifier: MIT
// Several processes on one event log: real writer processes (the
// tl_eventlog_writer helper), real files, kills at random moments and a
// small file system that fills up.
#ifdef TL_EVENTLOG_WRITER

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
#include "osdep/internal/ReleaseAssertTesting.h"

extern char** environ;

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::CheckLog;
using eventlog_model::Contents;
using eventlog_model::ReadFile;
using eventlog_model::WriteFile;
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
    EXPECT_EQ(testsupport::FolderNames(dir.path()), (std::set<std::string>{"filler", "host.html"}));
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
  EXPECT_EQ(testsupport::FolderNames(dir.path()),
            (std::set<std::string>{"filler", "host.html", "other.html"}));
  EXPECT_EQ(ReadFile(path), kept);
}

// A throwaway user made for the test with useradd, and removed afterwards.
class ThrowawayUser {
 public:
  ThrowawayUser() {
    if (::geteuid() != 0) return;
    m_name = "tl-log-" + std::to_string(::getpid());
    const std::string add = "useradd --system --no-create-home --shell /usr/sbin/nologin " +
                            m_name + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
      m_name.clear();
      return;
    }
    const passwd* entry = ::getpwnam(m_name.c_str());
    if (entry == nullptr) return;
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;
  }
  ~ThrowawayUser() {
    if (!m_name.empty()) std::system(("userdel " + m_name + " >/dev/null 2>&1").c_str());
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  // Why the test cannot act as another user, or empty when it can.
  std::string Missing() const {
    if (::geteuid() != 0) return "acting as another user needs root";
    if (m_uid == 0) return "useradd could not make a throwaway user";
    return std::string();
  }
  uid_t uid() const { return m_uid; }

  // Runs `action` in a child process as this user; its result is the
  // child's exit status (0 for true), or -1 when the child did not run.
  template <class Action>
  int Run(Action action) const {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0) ::_exit(2);
      ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  std::string m_name;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
};

// Owner of the file at `path`, or -1.
long OwnerOf(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_uid) : -1;
}

bool WriteOne(const std::string& path, std::uint32_t rows, const char* message) {
  EventLog log(DLLWString(path.c_str()), rows, 0);
  return log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 1, message);
}

// In a folder every user may write (1777, as the log's folders are made), a
// log belongs to its writer: a file of another user at the log's name is
// never written, truncated or renamed, however open its mode; the writer
// moves to a name of its own, host.<uid>.html, and gives the log up when that
// name too is taken.
class EventLogOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user.Missing().empty()) GTEST_SKIP() << user.Missing();
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 01777));
  }
  void TearDown() override { testing::ResetProcessEventLog(); }

  std::string Path() const { return dir.File("host.html"); }
  std::string OwnPath(uid_t uid) const { return dir.File("host." + std::to_string(uid) + ".html"); }

  ThrowawayUser user;
  TempFolder dir{"tl-log-", Removal::BestEffort};
};

TEST_F(EventLogOwnerTest, APlantedOpenLogCapturesNothing) {
  // The user plants a valid log, readable and writable by everyone.
  ASSERT_EQ(0, user.Run([&] {
    return WriteOne(Path(), 3, "planted") && ::chmod(Path().c_str(), 0666) == 0;
  }));
  const std::string planted = ReadFile(Path());
  ASSERT_FALSE(planted.empty());
  ASSERT_TRUE(WriteOne(Path(), 5, "root's entry"));  // another size: would rebuild
  EXPECT_EQ(ReadFile(Path()), planted);
  EXPECT_EQ(OwnerOf(Path()), static_cast<long>(user.uid()));
  Contents contents;
  ASSERT_TRUE(CheckLog(ReadFile(OwnPath(0)), contents));
  ASSERT_EQ(contents.entries.size(), 1u);
  EXPECT_EQ(contents.entries[0].description, "root's entry");
  EXPECT_EQ(OwnerOf(OwnPath(0)), 0);
}

TEST_F(EventLogOwnerTest, AnotherUsersLogIsLeftAloneAndTheUserGetsItsOwn) {
  ASSERT_TRUE(WriteOne(Path(), 3, "the owner's"));
  const std::string before = ReadFile(Path());
  ASSERT_EQ(0, user.Run([&] { return WriteOne(Path(), 5, "another's"); }));
  EXPECT_EQ(ReadFile(Path()), before);
  Contents contents;
  ASSERT_TRUE(CheckLog(ReadFile(OwnPath(user.uid())), contents));
  ASSERT_EQ(contents.entries.size(), 1u);
  EXPECT_EQ(contents.entries[0].description, "another's");
  EXPECT_EQ(OwnerOf(OwnPath(user.uid())), static_cast<long>(user.uid()));
}

TEST_F(EventLogOwnerTest, BothNamesTakenGivesTheLogUpWithALineSayingWhy) {
  ASSERT_EQ(0, user.Run([&] {
    return WriteOne(Path(), 3, "planted") && WriteOne(OwnPath(0), 3, "planted too") &&
           ::chmod(Path().c_str(), 0666) == 0 && ::chmod(OwnPath(0).c_str(), 0666) == 0;
  }));
  const std::string planted = ReadFile(Path());
  const std::string plantedToo = ReadFile(OwnPath(0));
  ::testing::internal::CaptureStderr();
  for (int attempt = 0; attempt < 2; ++attempt) {  // said once per process
    EventLog log(DLLWString(Path().c_str()), 3, 0);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.WriteEntry(InvalidAbsTime, 1000, "a.cpp", 1, "root's entry"));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Kestrel:"), err.rfind("Kestrel:")) << err;
  EXPECT_EQ(ReadFile(Path()), planted);
  EXPECT_EQ(ReadFile(OwnPath(0)), plantedToo);
  EXPECT_NE(err.find("Kestrel: the event log is not used: " + OwnPath(0) +
                     " belongs to another user; entries go to standard error\n"),
            std::string::npos)
      << err;
}

// Another user's damaged file at the log's name is not kept aside (that
// would rename it) nor rebuilt; root's entries go to its own name.
TEST_F(EventLogOwnerTest, AnotherUsersDamagedFileIsNotTouched) {
  ASSERT_EQ(0, user.Run([&] {
    WriteFile(Path(), "not a log");
    return ::chmod(Path().c_str(), 0666) == 0;
  }));
  ASSERT_TRUE(WriteOne(Path(), 3, "root's entry"));
  EXPECT_EQ(ReadFile(Path()), "not a log");
  EXPECT_EQ(testsupport::FolderNames(dir.path()),
            (std::set<std::string>{"host.0.html", "host.html"}));
}

// A folder and a file planted at the fixed name of old, host.html.new, by
// another user: root's log is resized all the same, and they stay as they
// were; a temporary-looking file of the user is not removed either.
TEST_F(EventLogOwnerTest, PlantedNewFilesOfAnotherUserAreHarmless) {
  ASSERT_TRUE(WriteOne(Path(), 3, "root's first"));
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    ASSERT_EQ(0, user.Run([&] {
      const std::string planted = dir.File("host.html.new");
      WriteFile(dir.File("host.html.new-Ab12Cd"), "the user's");
      if (folder) return ::mkdir(planted.c_str(), 0777) == 0;
      WriteFile(planted, "planted");
      return ::chmod(planted.c_str(), 0666) == 0;
    }));
    ASSERT_TRUE(WriteOne(Path(), folder ? 5 : 7, "root's next"));
    Contents contents;
    ASSERT_TRUE(CheckLog(ReadFile(Path()), contents));
    EXPECT_EQ(contents.capacity, folder ? 5u : 7u);
    EXPECT_EQ(contents.entries.back().description, "root's next");
    EXPECT_EQ(OwnerOf(Path()), 0);
    EXPECT_EQ(OwnerOf(dir.File("host.html.new")), static_cast<long>(user.uid()));
    EXPECT_EQ(ReadFile(dir.File("host.html.new-Ab12Cd")), "the user's");
    if (folder) {
      ASSERT_EQ(0, ::rmdir(dir.File("host.html.new").c_str()));
    }
  }
  EXPECT_EQ(ReadFile(dir.File("host.html.new")), "planted");
}

}  // namespace
}  // namespace tl::kestrel::osdep

#endif  // TL_EVENTLOG_WRITER
