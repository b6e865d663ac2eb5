// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstdint>

#include "osdep/kestrel_export.h"

// Fault injection for BinaryFile, for tests only. Faults are process-wide
// (every BinaryFile counts), disarmed by default, and cost one relaxed atomic
// load per call while nothing is armed; builds without KESTREL_TESTING have
// none. Counting starts at the arming call:
// n = 1 is the next call of that operation, n = 2 the one after, and so on.
// A fault fires once; arming an operation again replaces its earlier fault.
// Calls on a closed BinaryFile return -1 before any counting.
namespace tl::kestrel::osdep::faults {

enum class FileOp { Read, Write, Seek };

// The n-th call of `op` returns -1 with errno set to `error` and does not reach
// the file (nothing is read, written or moved).
KESTREL_TESTING_API void FailNthFileCall(FileOp op, std::uint32_t n, int error = EIO) noexcept;

// The n-th Write hands only the first `bytes` bytes (fewer than asked) to the
// file and returns what the file took: a short write.
KESTREL_TESTING_API void ShortenNthWrite(std::uint32_t n, std::uint32_t bytes) noexcept;

// Disarms every fault.
KESTREL_TESTING_API void ClearFileFaults() noexcept;

// Disarms every fault when it goes out of scope, so a failing test leaves
// nothing armed for the next one.
class ScopedFileFaults {
 public:
  ScopedFileFaults() = default;
  ~ScopedFileFaults() { ClearFileFaults(); }
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

}  // namespace tl::kestrel::osdep::faults
