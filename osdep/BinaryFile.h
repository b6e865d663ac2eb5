// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// The owner of one low-level file descriptor, opened by a wide path in binary
/// mode, with unbuffered read, write and seek. Not locked: callers serialise.
/// On Linux the file is opened without following a symbolic link in its last
/// component and is closed on exec (a planted link in a shared folder must not
/// redirect our writes).
class KESTREL_API BinaryFile {
 public:
  /// Open-mode bits; combine them. The library uses 0x04, 0x14, 0x1C and 0x34.
  enum OpenMode : std::uint32_t {
    ReadMode = 0x01,       // read only
    WriteMode = 0x02,      // write only
    ReadWriteMode = 0x04,  // read and write
    TruncateMode = 0x08,   // cut an existing file to 0 bytes
    CreateMode = 0x10,     // create a missing file, readable and writable by its owner
    ExclusiveMode = 0x20,  // with CreateMode: fail when the file exists
  };
  /// Where Seek counts its offset from.
  enum SeekOrigin : std::int32_t {
    FromStart = 0,
    FromCurrent = 1,
    FromEnd = 2,
  };

  BinaryFile() noexcept;  // closed
  ~BinaryFile();          // as Close
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  /// Opens `path` with the bits of `mode`. Throws PosixError from
  /// "osdep\BinaryFile" line 87 when a file is already open (which stays open),
  /// or line 129 when the open fails (the file then stays closed). On Linux
  /// anything but a regular file (a FIFO, a device, a folder) fails with
  /// ENXIO, without blocking.
  void Open(const DLLWString& path, std::uint32_t mode);

  /// Bytes read (0 at end of file) or -1 on error; -1 without any call when closed.
  std::int32_t Read(void* buffer, std::uint32_t count);
  /// Bytes written or -1 on error; -1 without any call when closed.
  std::int32_t Write(const void* data, std::uint32_t count);
  /// The new offset from the start or -1 on error; -1 without any call when
  /// closed. `origin` 0, 1, 2: from the start, the current offset, the end.
  std::int32_t Seek(std::int32_t offset, std::int32_t origin);
  /// Read and Write at `offset` from the start, counted by the fault seam as
  /// Read and Write; afterwards the offset Seek moves is unspecified.
  std::int32_t ReadAt(void* buffer, std::uint32_t count, std::uint64_t offset);
  /// Writes `count` bytes at `offset`; returns how many were written.
  std::int32_t WriteAt(const void* data, std::uint32_t count, std::uint64_t offset);
  /// ReadAt and WriteAt going on after short reads and writes: the bytes read
  /// (fewer when the file ends first) or -1 on an error; whether every byte
  /// was written. Each underlying call counts for the fault seam.
  std::int64_t ReadFullyAt(void* buffer, std::size_t size, std::uint64_t offset);
  /// WriteAt going on after short writes: whether every byte was written.
  bool WriteFullyAt(const void* data, std::size_t size, std::uint64_t offset);
  /// Write going on after short writes, from the file's offset.
  bool WriteFully(const void* data, std::size_t size);
  /// The file's size in bytes, or -1 (also when closed).
  std::int64_t Size() const noexcept;
  /// The size as Size, and whether `path` still leads to this file after a
  /// Rename over it (cheaper than IsAt where the platform allows); false when
  /// the file cannot be examined or is closed.
  bool Examine(const DLLWString& path, std::int64_t& size, bool& current) const noexcept;
  /// Writes the file's data through to the disk; false on error or when closed.
  bool Sync() noexcept;

  /// Takes an exclusive lock on the whole file that other processes, and other
  /// BinaryFile objects of this one, honour; waits while another holds it.
  /// False on error or when closed. Closing the file gives the lock up.
  bool Lock() noexcept;
  /// Releases the lock taken by Lock.
  void Unlock() noexcept;
  /// True when `path` names this open file now (it was not renamed over,
  /// removed or replaced since it was opened).
  bool IsAt(const DLLWString& path) const noexcept;

  /// True when the open file belongs to the process's user (on Linux: its
  /// owner is the effective user), checked on the open file, not by name.
  bool IsOwnedByProcessUser() const noexcept;
  /// Gives the open file, named `path`, the second name `name` (a hard link
  /// in the same folder); false, errno EEXIST, when `name` is taken.
  bool LinkAs(const DLLWString& path, const DLLWString& name) const noexcept;

  /// Exchanges the open files of two objects.
  void Swap(BinaryFile& other) noexcept;

  /// Renames `from` to `to`, replacing a file at `to` in one step; removes a
  /// file. False on error, with the reason in errno.
  static bool Rename(const DLLWString& from, const DLLWString& to) noexcept;
  /// Deletes the file at `path`; false when it could not.
  static bool Remove(const DLLWString& path) noexcept;
  /// Closes an open file (the close result is ignored); nothing when closed.
  void Close() noexcept;

  /// Whether a file is open.
  bool IsOpen() const noexcept { return m_descriptor != -1; }

 private:
  std::int32_t m_descriptor;  // -1 while no file is open
};

}  // namespace tl::kestrel::osdep
