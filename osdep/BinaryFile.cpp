// SPDX-License-Identifier: MIT
#include "osdep/BinaryFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "osdep/OSException.h"
#include "osdep/internal/BinaryFileFaults.h"
#include "osdep/platform/file.h"

namespace tl::kestrel::osdep {
namespace {

constexpr const char* kSourceFile = "osdep\\BinaryFile";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kAlreadyOpen = 87;
constexpr int kOpen = 129;
}  // namespace site

enum class Verdict { Pass, Fail, Shorten };

#ifdef KESTREL_TESTING
// One armed fault per operation; see BinaryFileFaults.h.
struct Fault {
  std::uint32_t remaining = 0;  // calls until it fires; 0 when disarmed
  int error = 0;                // errno for a failing call
  bool shorten = false;         // a short write instead of a failure
  std::uint32_t bytes = 0;      // what a short write passes on
};

std::atomic<bool> g_faultsArmed{false};
std::mutex g_faultMutex;
Fault g_faults[3];

// Counts one call of `op` and says whether an armed fault fires on it.
Verdict CheckFault(faults::FileOp op, int& error, std::uint32_t& bytes) {
  if (!g_faultsArmed.load(std::memory_order_relaxed)) return Verdict::Pass;
  std::lock_guard<std::mutex> hold(g_faultMutex);
  Fault& fault = g_faults[static_cast<int>(op)];
  if (fault.remaining == 0 || --fault.remaining != 0) return Verdict::Pass;
  error = fault.error;
  bytes = fault.bytes;
  const bool shorten = fault.shorten;
  fault = Fault();
  return shorten ? Verdict::Shorten : Verdict::Fail;
}

void Arm(faults::FileOp op, const Fault& fault) {
  std::lock_guard<std::mutex> hold(g_faultMutex);
  g_faults[static_cast<int>(op)] = fault;
  g_faultsArmed.store(true, std::memory_order_relaxed);
}
#else
constexpr Verdict CheckFault(faults::FileOp, int&, std::uint32_t&) noexcept {
  return Verdict::Pass;
}
#endif

// Counts one call of `op`; false, with errno set, when an armed fault fails it.
bool PassesFault(faults::FileOp op) {
  int error = 0;
  std::uint32_t bytes = 0;
  if (CheckFault(op, error, bytes) == Verdict::Pass) return true;
  errno = error;
  return false;
}

// Counts one write; false, with errno set, when an armed fault fails it, and a
// short-write fault lowers `count`.
bool PassesWriteFault(std::uint32_t& count) {
  int error = 0;
  std::uint32_t bytes = 0;
  switch (CheckFault(faults::FileOp::Write, error, bytes)) {
    case Verdict::Pass:
      break;
    case Verdict::Fail:
      errno = error;
      return false;
    case Verdict::Shorten:
      if (bytes < count) count = bytes;
      break;
  }
  return true;
}

}  // namespace

#ifdef KESTREL_TESTING
namespace faults {

void FailNthFileCall(FileOp op, std::uint32_t n, int error) noexcept {
  Fault fault;
  fault.remaining = n;
  fault.error = error;
  Arm(op, fault);
}

void ShortenNthWrite(std::uint32_t n, std::uint32_t bytes) noexcept {
  Fault fault;
  fault.remaining = n;
  fault.shorten = true;
  fault.bytes = bytes;
  Arm(FileOp::Write, fault);
}

void ClearFileFaults() noexcept {
  std::lock_guard<std::mutex> hold(g_faultMutex);
  for (Fault& fault : g_faults) fault = Fault();
  g_faultsArmed.store(false, std::memory_order_relaxed);
}

}  // namespace faults
#endif

BinaryFile::BinaryFile() noexcept : m_descriptor(-1) {}

BinaryFile::~BinaryFile() { Close(); }

void BinaryFile::Open(const DLLWString& path, std::uint32_t mode) {
  if (m_descriptor != -1) throw WithLocation(PosixError(), kSourceFile, site::kAlreadyOpen);

  int flags = platform::kOpenBinary;
  if (mode & WriteMode) flags |= platform::kOpenWriteOnly;
  if (mode & ReadWriteMode) flags |= platform::kOpenReadWrite;
  if (mode & TruncateMode) flags |= platform::kOpenTruncate;
  if (mode & ExclusiveMode) flags |= platform::kOpenExclusive;
  int permission = 0;
  if (mode & CreateMode) {
    flags |= platform::kOpenCreate;
    permission = platform::kPermissionReadWrite;
  }

  const int descriptor = platform::OpenFile(path.c_str(), flags, permission);
  if (descriptor == -1) throw WithLocation(PosixError(), kSourceFile, site::kOpen);
  m_descriptor = descriptor;
}

std::int32_t BinaryFile::Read(void* buffer, std::uint32_t count) {
  if (m_descriptor == -1) return -1;
  if (!PassesFault(faults::FileOp::Read)) return -1;
  return platform::ReadFile(m_descriptor, buffer, count);
}

std::int32_t BinaryFile::Write(const void* data, std::uint32_t count) {
  if (m_descriptor == -1) return -1;
  if (!PassesWriteFault(count)) return -1;
  return platform::WriteFile(m_descriptor, data, count);
}

std::int32_t BinaryFile::Seek(std::int32_t offset, std::int32_t origin) {
  if (m_descriptor == -1) return -1;
  if (!PassesFault(faults::FileOp::Seek)) return -1;
  return platform::SeekFile(m_descriptor, offset, origin);
}

std::int32_t BinaryFile::ReadAt(void* buffer, std::uint32_t count, std::uint64_t offset) {
  if (m_descriptor == -1) return -1;
  if (!PassesFault(faults::FileOp::Read)) return -1;
  return platform::ReadFileAt(m_descriptor, buffer, count, static_cast<std::int64_t>(offset));
}

std::int32_t BinaryFile::WriteAt(const void* data, std::uint32_t count, std::uint64_t offset) {
  if (m_descriptor == -1) return -1;
  if (!PassesWriteFault(count)) return -1;
  return platform::WriteFileAt(m_descriptor, data, count, static_cast<std::int64_t>(offset));
}

namespace {
// The most one call reads or writes.
constexpr std::size_t kChunk = std::size_t(1) << 30;
}  // namespace

std::int64_t BinaryFile::ReadFullyAt(void* buffer, std::size_t size, std::uint64_t offset) {
  char* into = static_cast<char*>(buffer);
  std::int64_t total = 0;
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(size < kChunk ? size : kChunk);
    const std::int32_t got = ReadAt(into, chunk, offset);
    if (got < 0) return -1;
    if (got == 0) break;
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
    total += got;
  }
  return total;
}

bool BinaryFile::WriteFullyAt(const void* data, std::size_t size, std::uint64_t offset) {
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(size < kChunk ? size : kChunk);
    const std::int32_t written = WriteAt(from, chunk, offset);
    if (written <= 0) return false;
    from += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool BinaryFile::WriteFully(const void* data, std::size_t size) {
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    const auto chunk = static_cast<std::uint32_t>(size < kChunk ? size : kChunk);
    const std::int32_t written = Write(from, chunk);
    if (written <= 0) return false;
    from += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::int64_t BinaryFile::Size() const noexcept {
  if (m_descriptor == -1) return -1;
  return platform::FileSize(m_descriptor);
}

bool BinaryFile::Examine(const DLLWString& path, std::int64_t& size, bool& current) const noexcept {
  return m_descriptor != -1 && platform::FileState(m_descriptor, path.c_str(), size, current) == 0;
}

bool BinaryFile::Sync() noexcept {
  return m_descriptor != -1 && platform::SyncFile(m_descriptor) == 0;
}

bool BinaryFile::Lock() noexcept {
  return m_descriptor != -1 && platform::LockWholeFile(m_descriptor) == 0;
}

void BinaryFile::Unlock() noexcept {
  if (m_descriptor != -1) platform::UnlockWholeFile(m_descriptor);
}

bool BinaryFile::IsAt(const DLLWString& path) const noexcept {
  return m_descriptor != -1 && platform::FileIsAtPath(m_descriptor, path.c_str()) == 1;
}

bool BinaryFile::IsOwnedByProcessUser() const noexcept {
  return m_descriptor != -1 && platform::FileOwnedByProcessUser(m_descriptor) == 1;
}

bool BinaryFile::LinkAs(const DLLWString& path, const DLLWString& name) const noexcept {
  if (m_descriptor == -1) {
    errno = EBADF;
    return false;
  }
  return platform::LinkOpenFile(m_descriptor, path.c_str(), name.c_str()) == 0;
}

void BinaryFile::Swap(BinaryFile& other) noexcept {
  const std::int32_t descriptor = m_descriptor;
  m_descriptor = other.m_descriptor;
  other.m_descriptor = descriptor;
}

bool BinaryFile::Rename(const DLLWString& from, const DLLWString& to) noexcept {
  return platform::RenameOver(from.c_str(), to.c_str()) == 0;
}

bool BinaryFile::Remove(const DLLWString& path) noexcept {
  return platform::RemoveFile(path.c_str()) == 0;
}

void BinaryFile::Close() noexcept {
  if (m_descriptor == -1) return;
  platform::CloseFile(m_descriptor);
  m_descriptor = -1;
}

}  // namespace tl::kestrel::osdep
