#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// The owner of one low-level file descriptor, opened by a wide path in binary
// mode, with unbuffered read, write and seek. Not locked: callers serialise.
// On Linux the file is opened without following a symbolic link in its last
// component and is closed on exec (a planted link in a shared folder must not
// redirect our writes).
class KESTREL_API BinaryFile {
 public:
  // Open-mode bits; combine them. The library uses 0x04, 0x14 and 0x1C.
  enum OpenMode : std::uint32_t {
    ReadMode = 0x01,       // read only
    WriteMode = 0x02,      // write only
    ReadWriteMode = 0x04,  // read and write
    TruncateMode = 0x08,   // cut an existing file to 0 bytes
    CreateMode = 0x10,     // create a missing file, readable and writable by its owner
  };

  BinaryFile() noexcept;  // closed
  ~BinaryFile();          // as Close
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens `path` with the bits of `mode`. Throws PosixError from
  // "osdep\BinaryFile" line 87 when a file is already open (which stays open),
  // or line 129 when the open fails (the file then stays closed).
  void Open(const DLLWString& path, std::uint32_t mode);

  // Bytes read (0 at end of file) or -1 on error; -1 without any call when closed.
  std::int32_t Read(void* buffer, std::uint32_t count);
  // Bytes written or -1 on error; -1 without any call when closed.
  std::int32_t Write(const void* data, std::uint32_t count);
  // The new offset from the start or -1 on error; -1 without any call when
  // closed. `origin` 0, 1, 2: from the start, the current offset, the end.
  std::int32_t Seek(std::int32_t offset, std::int32_t origin);
  // Closes an open file (the close result is ignored); nothing when closed.
  void Close() noexcept;

  bool IsOpen() const noexcept { return m_descriptor != -1; }

 private:
  std::int32_t m_descriptor;  // -1 while no file is open
};

}  // namespace tl::kestrel::osdep
