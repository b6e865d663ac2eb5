// SPDX-License-Identifier: MIT
// The event log against its floors, in one run on the same kind of file:
// - one entry (time text included) against the same three blocks written
//   with raw system calls at the same offsets; an entry also takes the
//   file lock and reads the counters, which the floors do not, and the
//   lock's cost on its own, and the floor with the lock and the read, are
//   measured beside them;
// - initialising a 99,999-row log, and resizing a full one to 50,000 rows,
//   against one sequential write (and read) of the same bytes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "osdep/AbsTime.h"
#include "osdep/AbsTimeToString.h"
#include "osdep/BinaryFile.h"
#include "osdep/EventLog.h"
#include "osdep/internal/EventLogFormat.h"

namespace {

using tl::kestrel::DLLWString;
using tl::kestrel::osdep::AbsTime;
using tl::kestrel::osdep::EventLog;
namespace fmt = tl::kestrel::osdep::eventlog;

constexpr std::uint32_t kLargeRows = 99999;
constexpr std::uint32_t kResizedRows = 50000;

// The scratch folder, removed at exit (its files go when each benchmark ends).
char g_folder[4096];

void RemoveFolder() { ::rmdir(g_folder); }

const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/tl-logbench-XXXXXX";
    if (pattern.size() >= sizeof g_folder) std::abort();
    std::memcpy(g_folder, pattern.c_str(), pattern.size() + 1);
    if (::mkdtemp(g_folder) == nullptr) std::abort();
    std::atexit(&RemoveFolder);
    return std::string(g_folder);
  }();
  return folder;
}

std::string PathOf(const char* name) { return Folder() + "/" + name; }

// Removes the benchmark's file when the benchmark is done.
struct RemoveWhenDone {
  ~RemoveWhenDone() { ::unlink(path.c_str()); }
  std::string path;
};

void WriteWhole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void ReadWhole(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The bytes of a freshly initialised log of `rows` rows.
std::vector<char> NewLogBytes(std::uint32_t rows) {
  std::vector<char> bytes(fmt::FileSize(rows));
  fmt::MakeCounters(bytes.data(), 0, rows, rows);
  std::memcpy(bytes.data() + fmt::kCountersSize, fmt::kHeader, fmt::kHeaderSize);
  for (std::uint32_t r = 1; r <= rows; ++r) fmt::MakeBlankRow(bytes.data() + fmt::RowOffset(r));
  std::memcpy(bytes.data() + fmt::FooterOffset(rows), fmt::kFooter, fmt::kFooterSize);
  return bytes;
}

void BM_WriteEntry(benchmark::State& state) {
  const std::string path = PathOf("entry.html");
  RemoveWhenDone done{path};
  ::unlink(path.c_str());
  EventLog log(DLLWString(path.c_str()), 1000, 0);
  if (!log.IsOpen()) state.SkipWithError("log did not open");
  // Steady state: every row of the ring has been written once.
  for (int i = 0; i < 1000; ++i) log.WriteEntry(AbsTime::Now(), 1000, "warm.cpp", 1, "warm-up");
  for (auto _ : state) {
    const bool ok = log.WriteEntry(
        AbsTime::Now(), 1000, "source/variable/dialog/plugins/initialvalue/InitialValuePage.cpp",
        94, "Initial value page does not support current data type.");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_WriteEntry);

// The same without the time text (an entry stamped with the invalid time):
// the file work alone.
void BM_WriteEntry_NoTimeText(benchmark::State& state) {
  const std::string path = PathOf("entry-notime.html");
  RemoveWhenDone done{path};
  ::unlink(path.c_str());
  EventLog log(DLLWString(path.c_str()), 1000, 0);
  if (!log.IsOpen()) state.SkipWithError("log did not open");
  for (int i = 0; i < 1000; ++i)
    log.WriteEntry(tl::kestrel::osdep::InvalidAbsTime, 1000, "warm.cpp", 1, "warm-up");
  for (auto _ : state) {
    const bool ok =
        log.WriteEntry(tl::kestrel::osdep::InvalidAbsTime, 1000,
                       "source/variable/dialog/plugins/initialvalue/InitialValuePage.cpp", 94,
                       "Initial value page does not support current data type.");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_WriteEntry_NoTimeText);

// The floors' ring: a log file of 1000 rows and an entry's row, written as
// an entry writes them: the old row's prefix, the new row and the counters,
// at the same offsets with one positioned write each.
class FloorRing {
 public:
  explicit FloorRing(const std::string& path) : m_done{path} {
    const std::vector<char> file = NewLogBytes(1000);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (m_fd < 0) std::abort();
    WriteWhole(m_fd, file.data(), file.size());
    fmt::MakeBlankRow(m_row);
    std::memcpy(m_row, fmt::kLatestPrefix, fmt::kPrefixSize);
    SetTime("12/30/2026 4:40:28.123 AM");
    const char* message = "Initial value page does not support current data type.";
    fmt::PutCell(m_row, fmt::kDescriptionCell, message, std::strlen(message));
  }
  ~FloorRing() { ::close(m_fd); }
  FloorRing(const FloorRing&) = delete;
  FloorRing& operator=(const FloorRing&) = delete;

  int fd() const { return m_fd; }
  void SetTime(const char* text) { fmt::PutCell(m_row, fmt::kTimeCell, text, std::strlen(text)); }
  void ReadCounters() { ::pread(m_fd, m_counters, sizeof m_counters, 0); }

  void Write() {
    ::pwrite(m_fd, fmt::kPlainPrefix, fmt::kPrefixSize,
             static_cast<off_t>(fmt::RowOffset(m_latest)));
    m_latest = m_latest == 1000 ? 1 : m_latest + 1;
    if (m_used < 1000) ++m_used;
    ::pwrite(m_fd, m_row, sizeof m_row, static_cast<off_t>(fmt::RowOffset(m_latest)));
    fmt::MakeCounters(m_counters, m_used, m_latest, 1000);
    ::pwrite(m_fd, m_counters, sizeof m_counters, 0);
  }

 private:
  RemoveWhenDone m_done;
  int m_fd = -1;
  char m_row[fmt::kRowSize];
  char m_counters[fmt::kCountersSize];
  std::uint32_t m_latest = 1000;
  std::uint32_t m_used = 0;
};

// The floor: the entry's bytes alone.
void BM_WriteEntryFloor_RawSyscalls(benchmark::State& state) {
  FloorRing ring(PathOf("floor.html"));
  for (auto _ : state) ring.Write();
}
BENCHMARK(BM_WriteEntryFloor_RawSyscalls);

// The same floor with the row's time text made as WriteEntry makes it.
void BM_WriteEntryFloor_RawSyscallsAndTimeText(benchmark::State& state) {
  FloorRing ring(PathOf("floor-time.html"));
  for (auto _ : state) {
    const tl::kestrel::DLLString time(tl::kestrel::osdep::AbsTimeToString(
        AbsTime::Now(), nullptr, nullptr, 3, tl::kestrel::osdep::kZoneLocal, false, nullptr));
    ring.SetTime(time.c_str());
    ring.Write();
  }
}
BENCHMARK(BM_WriteEntryFloor_RawSyscallsAndTimeText);

// The file lock on its own: taking and giving up the lock of an open log.
void BM_FileLockAndUnlock(benchmark::State& state) {
  const std::string path = PathOf("lock.html");
  RemoveWhenDone done{path};
  ::unlink(path.c_str());
  tl::kestrel::osdep::BinaryFile file;
  file.Open(DLLWString(path.c_str()), tl::kestrel::osdep::BinaryFile::ReadWriteMode |
                                          tl::kestrel::osdep::BinaryFile::CreateMode);
  for (auto _ : state) {
    const bool locked = file.Lock();
    benchmark::DoNotOptimize(locked);
    file.Unlock();
  }
}
BENCHMARK(BM_FileLockAndUnlock);

// The raw floor with the lock and the counter read added: what an entry
// cannot do without.
void BM_WriteEntryFloor_RawSyscallsLockAndCounterRead(benchmark::State& state) {
  FloorRing ring(PathOf("floor-lock.html"));
  for (auto _ : state) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(ring.fd(), F_OFD_SETLKW, &lock);
    ring.ReadCounters();
    ring.Write();
    lock.l_type = F_UNLCK;
    ::fcntl(ring.fd(), F_OFD_SETLK, &lock);
  }
}
BENCHMARK(BM_WriteEntryFloor_RawSyscallsLockAndCounterRead);

void BM_InitialiseLargeLog(benchmark::State& state) {
  const std::string path = PathOf("large.html");
  RemoveWhenDone done{path};
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
    EventLog log(DLLWString(path.c_str()), kLargeRows, 0);
    benchmark::DoNotOptimize(log.IsOpen());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * fmt::FileSize(kLargeRows)));
}
BENCHMARK(BM_InitialiseLargeLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitialiseLargeLogFloor_OneWrite(benchmark::State& state) {
  const std::string path = PathOf("large-floor.html");
  RemoveWhenDone done{path};
  const std::vector<char> bytes = NewLogBytes(kLargeRows);
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    WriteWhole(fd, bytes.data(), bytes.size());
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_InitialiseLargeLogFloor_OneWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full 99,999-row log whose latest row is in the middle, so the kept
// entries wrap round the end of the ring.
const std::vector<char>& FullLargeLog() {
  static const std::vector<char> bytes = [] {
    std::vector<char> b = NewLogBytes(kLargeRows);
    const std::uint32_t latest = 30000;
    fmt::MakeCounters(b.data(), kLargeRows, latest, kLargeRows);
    for (std::uint32_t r = 1; r <= kLargeRows; ++r) {
      char* row = b.data() + fmt::RowOffset(r);
      fmt::PutCell(row, fmt::kPriorityCell, "1000", 4);
      fmt::PutCell(row, fmt::kDescriptionCell, "an entry of the full log", 24);
    }
    std::memcpy(b.data() + fmt::RowOffset(latest), fmt::kLatestPrefix, fmt::kPrefixSize);
    return b;
  }();
  return bytes;
}

void PlaceFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  WriteWhole(fd, bytes.data(), bytes.size());
  ::close(fd);
}

void BM_ResizeLargeLogTo50000(benchmark::State& state) {
  const std::string path = PathOf("resize.html");
  RemoveWhenDone done{path};
  const std::vector<char>& full = FullLargeLog();
  for (auto _ : state) {
    state.PauseTiming();
    PlaceFile(path, full);
    state.ResumeTiming();
    EventLog log(DLLWString(path.c_str()), kResizedRows, 0);
    benchmark::DoNotOptimize(log.IsOpen());
  }
}
BENCHMARK(BM_ResizeLargeLogTo50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: read the kept rows of the same file in one go, then truncate it
// and write the new file's bytes in one go.
void BM_ResizeLargeLogFloor_OneReadOneWrite(benchmark::State& state) {
  const std::string path = PathOf("resize-floor.html");
  RemoveWhenDone done{path};
  const std::vector<char>& full = FullLargeLog();
  std::vector<char> out(fmt::FileSize(kResizedRows));
  const std::size_t kept = static_cast<std::size_t>(kResizedRows) * fmt::kRowSize;
  for (auto _ : state) {
    state.PauseTiming();
    PlaceFile(path, full);
    state.ResumeTiming();
    int fd = ::open(path.c_str(), O_RDWR);
    ::lseek(fd, static_cast<off_t>(fmt::kFirstRowOffset), SEEK_SET);
    ReadWhole(fd, out.data() + fmt::kFirstRowOffset, kept);
    ::close(fd);
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    WriteWhole(fd, out.data(), out.size());
    ::close(fd);
  }
}
BENCHMARK(BM_ResizeLargeLogFloor_OneReadOneWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
