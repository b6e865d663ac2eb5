// SPDX-License-Identifier: MIT
#include "osdep/BinaryFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BlockingPoint.h"
#include "OsServicesSupport.h"
#include "osdep/OSException.h"
#include "osdep/internal/BinaryFileFaults.h"

namespace tl::kestrel::osdep {
namespace {

using testsupport::ExpectThrownAt;
using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::Wide;
using testsupport::WriteBytes;

// Exercises BinaryFile on real files in temporary folders and pins down two kinds of failure: Open
// throws a PosixError tied to a source position, while reads, writes, seeks and locks on an
// unusable file report it by returning -1 or false. File contents are often checked by reading the
// path back with ReadBytes, so a test does not rest on the object's own view alone. The fault
// tests arm a shared seam and then count calls, which makes the order of their statements part of
// the test. The locking test runs two threads on two objects and depends on the order in which its
// flags are set.
constexpr const char* kFile = "osdep\\BinaryFile";

constexpr std::uint32_t kRead = BinaryFile::ReadMode;
constexpr std::uint32_t kWrite = BinaryFile::WriteMode;
constexpr std::uint32_t kReadWrite = BinaryFile::ReadWriteMode;
constexpr std::uint32_t kOpenOrCreate = BinaryFile::ReadWriteMode | BinaryFile::CreateMode;
// Truncation and exclusive creation are each added to open-or-create, so both of these modes also
// read, write and create a missing file.
constexpr std::uint32_t kCreateTruncate = kOpenOrCreate | BinaryFile::TruncateMode;
constexpr std::uint32_t kCreateNew = kOpenOrCreate | BinaryFile::ExclusiveMode;
constexpr std::int32_t kFromStart = BinaryFile::FromStart;
constexpr std::int32_t kFromCurrent = BinaryFile::FromCurrent;
constexpr std::int32_t kFromEnd = BinaryFile::FromEnd;

#ifndef _WIN32
// The descriptor of this process that is open on `path`, or -1.
int DescriptorOpenOn(const std::string& path) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  char resolved[PATH_MAX];
  // The links under /proc/self/fd show resolved paths, so `path` must be resolved too or a
  // symbolic link in the temporary folder's own path would prevent a match. For a path that does
  // not exist this is null and the result stays -1.
  const char* real = realpath(path.c_str(), resolved);
  while (const dirent* entry = readdir(folder)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // The entries "." and ".." are directories rather than links; readlink fails on them and they
    // are skipped here.
    if (length <= 0) continue;
    target[length] = '\0';
    if (real != nullptr && std::strcmp(target, real) == 0) found = std::atoi(entry->d_name);
  }
  closedir(folder);
  return found;
}
#endif

TEST(BinaryFileTest, ClosedFileAnswersMinusOneAndTouchesNothing) {
  BinaryFile file;
  EXPECT_FALSE(file.IsOpen());
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // Cleared so that the check below can show that no system call failed: a read on an invalid
  // descriptor, for example, would leave EBADF here.
  errno = 0;
  EXPECT_EQ(-1, file.Read(buffer, sizeof buffer));
  EXPECT_EQ(-1, file.Write(buffer, sizeof buffer));
  EXPECT_EQ(-1, file.Seek(0, kFromStart));
  EXPECT_EQ(0, errno);
  EXPECT_EQ(0, std::memcmp(buffer, "abcd", 4));
  file.Close();
  // A second Close on a file that was never opened must be as harmless as the first.
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST(BinaryFileTest, OpeningAMissingFileWithoutCreateThrowsFromLine129) {
  TempFolder folder;
  BinaryFile file;
  // The caught exception is returned, so its errno and message can be checked after the throw.
  const PosixError error = ExpectThrownAt<PosixError>(
      [&] { file.Open(Wide(folder / "missing"), kReadWrite); }, kFile, 129);
  EXPECT_EQ(ENOENT, error.GetOSErrorCode());
  EXPECT_EQ(7, error.GetErrorCode());
  EXPECT_STREQ(std::strerror(ENOENT), error.what());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(testsupport::Exists(folder / "missing"));
}

#ifdef _WIN32
// Windows opens through CreateFileW, not _wopen; a failed open must still
// carry the errno that _wopen gives for the same path.
TEST(BinaryFileTest, FailedOpenCarriesTheErrnoOfTheCRuntime) {
  TempFolder folder;
  // A missing file, a missing folder, a folder, and names no file may hold.
  const std::string paths[] = {folder / "missing", folder / "no folder/file", folder.path(),
                               folder / "a<b", folder / "a|b"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const DLLWString wide = Wide(path);
    errno = 0;
    const int descriptor = _wopen(wide.c_str(), _O_RDWR | _O_BINARY);
    // Saved at once, because the Open below may change errno before the comparison.
    const int expected = errno;
    ASSERT_EQ(-1, descriptor);
    BinaryFile file;
    const PosixError error =
        ExpectThrownAt<PosixError>([&] { file.Open(wide, kReadWrite); }, kFile, 129);
    EXPECT_EQ(expected, error.GetOSErrorCode());
  }
}
#endif

TEST(BinaryFileTest, CreateWritesSeeksAndReadsBack) {
  TempFolder folder;
  const std::string path = folder / "data.bin";
  BinaryFile file;
  file.Open(Wide(path), kOpenOrCreate);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(10, file.Write("0123456789", 10));
  // The positions run as follows: ten bytes written, back to 4, "ab" replaces bytes 4 and 5 and
  // leaves the position at 6, one further is 7, and two before the end is 8. From there only "89"
  // is left, so a 16-byte read returns 2.
  EXPECT_EQ(4, file.Seek(4, kFromStart));
  EXPECT_EQ(2, file.Write("ab", 2));
  EXPECT_EQ(7, file.Seek(1, kFromCurrent));
  EXPECT_EQ(8, file.Seek(-2, kFromEnd));
  char buffer[16] = {};
  EXPECT_EQ(2, file.Read(buffer, sizeof buffer));
  EXPECT_EQ(std::string("89"), std::string(buffer, 2));
  EXPECT_EQ(0, file.Read(buffer, sizeof buffer));  // end of file
  // A position before the start is refused with -1.
  EXPECT_EQ(-1, file.Seek(-1, kFromStart));
  file.Close();
  EXPECT_EQ("0123ab6789", ReadBytes(path));

  struct stat status;
  ASSERT_EQ(0, stat(path.c_str(), &status));
#ifndef _WIN32
  // Windows has no owner-only permission bits: its C runtime reports the
  // read and write bits for everyone, so there is nothing to check there.
  EXPECT_EQ(0u, status.st_mode & 0177) << "created files are for their owner only";
#endif
}

TEST(BinaryFileTest, ModesKeepOrTruncateExistingContent) {
  struct Row {
    std::uint32_t mode;
    const char* after;  // the file after writing "XY" at its start
  } rows[] = {
      {kReadWrite, "XYcdef"},
      {kOpenOrCreate, "XYcdef"},
      {kCreateTruncate, "XY"},
      {kWrite, "XYcdef"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // A new folder for each row keeps one mode's result from becoming the next mode's starting
    // content.
    TempFolder folder;
    const std::string path = folder / "f";
    WriteBytes(path, "abcdef");
    BinaryFile file;
    file.Open(Wide(path), row.mode);
    EXPECT_EQ(2, file.Write("XY", 2));
    file.Close();
    EXPECT_EQ(row.after, ReadBytes(path));
  }
}

TEST(BinaryFileTest, ReadOnlyAndWriteOnlyModesRefuseTheOtherDirection) {
  TempFolder folder;
  const std::string path = folder / "f";
  WriteBytes(path, "abc");
  char buffer[3];
  {
    BinaryFile file;
    file.Open(Wide(path), kRead);
    EXPECT_EQ(-1, file.Write("x", 1));
    // The refused write must leave the file usable and its position at 0, so all three bytes are
    // still read.
    EXPECT_EQ(3, file.Read(buffer, 3));
  }
  {
    BinaryFile file;
    file.Open(Wide(path), kWrite);
    EXPECT_EQ(-1, file.Read(buffer, 3));
  }
  EXPECT_EQ("abc", ReadBytes(path));
}

TEST(BinaryFileTest, OpeningAnOpenFileThrowsFromLine87AndKeepsIt) {
  TempFolder folder;
  const std::string first = folder / "first";
  BinaryFile file;
  file.Open(Wide(first), kOpenOrCreate);
  ExpectThrownAt<PosixError>([&] { file.Open(Wide(folder / "second"), kOpenOrCreate); }, kFile, 87);
  EXPECT_TRUE(file.IsOpen());
  // The refusal has to come before anything is created at the second path; the write that follows
  // then shows that the object still holds the first file.
  EXPECT_FALSE(testsupport::Exists(folder / "second"));
  EXPECT_EQ(3, file.Write("abc", 3));
  file.Close();
  EXPECT_EQ("abc", ReadBytes(first));
}

// Linux only: the shared log folder's guard against planted links
// (O_NOFOLLOW, O_CLOEXEC); Windows' _wopen has neither.
#ifndef _WIN32
TEST(BinaryFileTest, DoesNotFollowASymbolicLinkAndClosesOnExec) {
  TempFolder folder;
  const std::string target = folder / "target";
  const std::string link = folder / "log.html";
  WriteBytes(target, "precious");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  // The create and truncate modes matter most here: following the link with kCreateTruncate would
  // empty the target, which the check after the loop would reveal.
  for (std::uint32_t mode : {kReadWrite, kOpenOrCreate, kCreateTruncate}) {
    SCOPED_TRACE(mode);
    BinaryFile file;
    const PosixError error =
        ExpectThrownAt<PosixError>([&] { file.Open(Wide(link), mode); }, kFile, 129);
    EXPECT_EQ(ELOOP, error.GetOSErrorCode());
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ("precious", ReadBytes(target));

  BinaryFile file;
  file.Open(Wide(target), kReadWrite);
  const int descriptor = DescriptorOpenOn(target);
  ASSERT_NE(-1, descriptor);
  // Close-on-exec is a descriptor flag, read with F_GETFD, whereas O_NONBLOCK is a status flag,
  // read with F_GETFL. The latter must be off, so ordinary use of the opened file is blocking.
  EXPECT_NE(0, fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(0, fcntl(descriptor, F_GETFL) & O_NONBLOCK);
}

// A FIFO planted at the log's path would block the first read for ever.
TEST(BinaryFileTest, RefusesAFifo) {
  TempFolder folder;
  const std::string fifo = folder / "log.html";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666));
  // Nothing has the other end open, so a plain blocking open for reading or writing alone would
  // hang this test. A non-blocking open gives ENXIO by itself only for write-only mode; the other
  // modes must be refused with the same code.
  for (std::uint32_t mode : {kRead, kWrite, kReadWrite, kOpenOrCreate, kCreateTruncate}) {
    SCOPED_TRACE(mode);
    BinaryFile file;
    const PosixError error =
        ExpectThrownAt<PosixError>([&] { file.Open(Wide(fifo), mode); }, kFile, 129);
    EXPECT_EQ(ENXIO, error.GetOSErrorCode());
    EXPECT_FALSE(file.IsOpen());
  }
}
#endif

TEST(BinaryFileTest, FaultSeamFailsOrShortensTheNthCall) {
  TempFolder folder;
  const std::string path = folder / "f";
  // Faults are armed by free functions that name no file, so one left armed could reach beyond
  // this test. Declared before the file, this guard is destroyed after it.
  faults::ScopedFileFaults disarm;
  BinaryFile file;
  file.Open(Wide(path), kOpenOrCreate);

  // Counting starts when the fault is armed: "a" is the first write and succeeds, "b" is the
  // second and fails without reaching the file.
  faults::FailNthFileCall(faults::FileOp::Write, 2, ENOSPC);
  EXPECT_EQ(1, file.Write("a", 1));
  errno = 0;
  EXPECT_EQ(-1, file.Write("b", 1));
  EXPECT_EQ(ENOSPC, errno);
  EXPECT_EQ(1, file.Write("c", 1));  // a fault fires once

  // The first write from here stops after 2 bytes, so "defg" stores only "de" and reports 2; Write
  // does not retry the rest.
  faults::ShortenNthWrite(1, 2);
  EXPECT_EQ(2, file.Write("defg", 4));
  EXPECT_EQ(4, file.Write("hijk", 4));

  // With no error code given, the failure is reported as EIO.
  faults::FailNthFileCall(faults::FileOp::Seek, 1);
  errno = 0;
  EXPECT_EQ(-1, file.Seek(0, kFromStart));
  EXPECT_EQ(EIO, errno);
  // The position is 1 + 1 + 2 + 4 = 8, from "a", "c", "de" and "hijk".
  EXPECT_EQ(8, file.Seek(0, kFromCurrent)) << "the failed seek moved nothing";
  EXPECT_EQ(0, file.Seek(0, kFromStart));

  faults::FailNthFileCall(faults::FileOp::Read, 1);
  char buffer[16] = {};
  EXPECT_EQ(-1, file.Read(buffer, sizeof buffer));
  // The failed read consumed nothing, so this one still starts at 0 and returns all eight bytes.
  EXPECT_EQ(8, file.Read(buffer, sizeof buffer));
  EXPECT_EQ("acdehijk", std::string(buffer, 8));

  faults::FailNthFileCall(faults::FileOp::Write, 1);
  faults::ClearFileFaults();
  EXPECT_EQ(1, file.Write("z", 1)) << "cleared faults do not fire";
}

TEST(BinaryFileTest, FaultSeamDoesNotCountCallsOnAClosedFile) {
  faults::ScopedFileFaults disarm;
  TempFolder folder;
  BinaryFile closed;
  BinaryFile file;
  file.Open(Wide(folder / "f"), kOpenOrCreate);
  faults::FailNthFileCall(faults::FileOp::Write, 2);
  // This call must not use up the count. If it did, "x" on the open file would be the second write
  // and fail, instead of "y".
  EXPECT_EQ(-1, closed.Write("x", 1));
  EXPECT_EQ(1, file.Write("x", 1));
  EXPECT_EQ(-1, file.Write("y", 1));
}

TEST(BinaryFileTest, PositionedReadsAndWritesSizeAndSync) {
  TempFolder folder;
  const std::string path = folder / "f";
  BinaryFile file;
  file.Open(Wide(path), kOpenOrCreate);
  EXPECT_EQ(6, file.WriteAt("abcdef", 6, 0));
  EXPECT_EQ(2, file.WriteAt("XY", 2, 2));
  // Bytes 10 to 12 are written while the file ends at 6, so its size becomes 13 with four zeros at
  // 6 to 9.
  EXPECT_EQ(3, file.WriteAt("end", 3, 10));  // past the end: the gap reads as zeros
  EXPECT_EQ(13, file.Size());
  char buffer[16] = {};
  EXPECT_EQ(4, file.ReadAt(buffer, 4, 1));
  EXPECT_EQ("bXYe", std::string(buffer, 4));
  EXPECT_EQ(3, file.ReadAt(buffer, sizeof buffer, 10));
  // Reading exactly at the end is not an error: it returns 0, unlike the -1 of a closed file.
  EXPECT_EQ(0, file.ReadAt(buffer, sizeof buffer, 13));
  EXPECT_TRUE(file.Sync());
  file.Close();
  // The length is given explicitly because the string holds zero bytes; without it the expected
  // value would stop after "abXYef".
  EXPECT_EQ(std::string("abXYef\0\0\0\0end", 13), ReadBytes(path));
  EXPECT_EQ(-1, file.Size());
  EXPECT_FALSE(file.Sync());
  EXPECT_EQ(-1, file.ReadAt(buffer, 1, 0));
  EXPECT_EQ(-1, file.WriteAt("x", 1, 0));
}

TEST(BinaryFileTest, ExclusiveCreateRefusesAnExistingFile) {
  TempFolder folder;
  const std::string path = folder / "f";
  BinaryFile first;
  first.Open(Wide(path), kCreateNew);
  EXPECT_EQ(1, first.Write("a", 1));
  BinaryFile second;
  const PosixError error =
      ExpectThrownAt<PosixError>([&] { second.Open(Wide(path), kCreateNew); }, kFile, 129);
  // The mode also lacks truncation, and the first file's "a" must survive the refused open.
  EXPECT_EQ(EEXIST, error.GetOSErrorCode());
  first.Close();
  EXPECT_EQ("a", ReadBytes(path));
}

// The path's identity against the open file's, through each way the file at
// a path changes, and the rename that replaces a file while it is open.
TEST(BinaryFileTest, KnowsWhetherThePathStillNamesItsFile) {
  TempFolder folder;
  const std::string path = folder / "log";
  const std::string beside = folder / "log.new";
  BinaryFile file;
  file.Open(Wide(path), kOpenOrCreate);
  EXPECT_TRUE(file.IsAt(Wide(path)));
  EXPECT_FALSE(file.IsAt(Wide(beside)));  // nothing there

  {
    BinaryFile replacement;
    replacement.Open(Wide(beside), kCreateNew);
    EXPECT_EQ(3, replacement.Write("new", 3));
    EXPECT_TRUE(BinaryFile::Rename(Wide(beside), Wide(path)));
    // The object opened under the old name now matches the new one, because IsAt compares the file
    // itself and not the name it was opened with.
    EXPECT_TRUE(replacement.IsAt(Wide(path)));
  }
  // For the same reason the first object no longer matches the very path it was opened with.
  EXPECT_FALSE(file.IsAt(Wide(path)));
  EXPECT_FALSE(testsupport::Exists(beside));
  EXPECT_EQ("new", ReadBytes(path));
  EXPECT_EQ(3, file.WriteAt("old", 3, 0));  // the replaced file is still open
  // The bytes written above went to the replaced file, which no longer has this name, so the path
  // still shows "new".
  EXPECT_EQ("new", ReadBytes(path));

  file.Close();
  file.Open(Wide(path), kReadWrite);
  EXPECT_TRUE(file.IsAt(Wide(path)));
  file.Close();
  EXPECT_TRUE(BinaryFile::Remove(Wide(path)));
  EXPECT_FALSE(testsupport::Exists(path));
  // Removing a missing file returns false rather than throwing, and so does renaming a missing
  // source.
  EXPECT_FALSE(BinaryFile::Remove(Wide(path)));
  EXPECT_FALSE(BinaryFile::Rename(Wide(beside), Wide(path)));
  EXPECT_FALSE(file.IsAt(Wide(path)));  // closed
}

// Two objects on one file exclude each other through the file lock as two
// processes do; a closed file gives the lock up.
TEST(BinaryFileConcurrencyTest, LockExcludesAnotherOpenOfTheFileUntilUnlockedOrClosed) {
  TempFolder folder;
  const std::string path = folder / "f";
  for (bool byClosing : {false, true}) {
    SCOPED_TRACE(byClosing ? "given up by closing" : "given up by unlocking");
    BinaryFile holder;
    holder.Open(Wide(path), kOpenOrCreate);
    BinaryFile waiter;
    waiter.Open(Wide(path), kOpenOrCreate);
    EXPECT_FALSE(BinaryFile().Lock());
    // Asserted before the thread starts: a fatal failure returns from the test, and destroying a
    // thread that has not been joined would end the process.
    ASSERT_TRUE(holder.Lock());
    std::atomic<bool> released{false};
    std::atomic<bool> wrongly{false};
    testsupport::BlockingPoint point;
    std::thread other([&] {
      // Arrive and Pass bracket the Lock call, letting the main thread tell a waiter still blocked
      // inside it from one that got through.
      point.Arrive();
      const bool locked = waiter.Lock();
      point.Pass();
      if (!locked) {
        wrongly = true;
        return;
      }
      // Having the lock while `released` is still false means that both objects held it at once.
      if (!released.load()) wrongly = true;
      waiter.Unlock();
    });
    // The other thread is asleep in its Lock, or got the lock it should not.
    point.WaitUntilPassedOrBlocked();
    // Not a fatal assertion, because the thread must still be released and joined below.
    EXPECT_FALSE(point.passed()) << "the lock was had while another held it";
    // Set before the lock is given up. In the opposite order the waiter could wake, read false and
    // report a violation that never happened.
    released = true;
    if (byClosing)
      holder.Close();
    else
      holder.Unlock();
    // The thread uses these locals by reference, so it must finish before `wrongly` is judged and
    // before they go out of scope.
    other.join();
    EXPECT_FALSE(wrongly.load()) << "the lock was had while another held it";
  }
}

}  // namespace
}  // namespace tl::kestrel::osdep
