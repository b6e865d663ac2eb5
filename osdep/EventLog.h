// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/AbsTime.h"
#include "osdep/BinaryFile.h"
#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// An HTML page of fixed size holding the newest internal events in a ring of
/// rows (layout in osdep/internal/EventLogFormat.h). The newest row is gold and carries
/// the anchor that the link at the top of the page jumps to; three counter
/// lines at the start of the file let every writer continue the ring.
///
/// Several processes (and several objects of one process) may share one file.
/// Every operation that reads or writes the counters holds an exclusive lock
/// on the file (BinaryFile::Lock) for its whole length, and each entry takes
/// the counters from the file, not from memory. A new or resized file is built
/// beside the log in a temporary file of a random name, created exclusively,
/// and renamed over it, so the path always holds a complete log; an object
/// whose file was replaced that way moves to the new one.
///
/// The log's folder is shared by all users: an object writes only into a
/// file that the process's user owns (checked on the open file). Where the
/// path holds another user's file, a link or anything but a regular file, it
/// moves to a name of its own, "<stem>.<user>.html" in the same folder, and
/// when that is taken too it stays closed and gives the process's log up
/// (EventLogFallback.h). A damaged log is kept as
/// "<stem>.damaged-<UTC time>.html" (the newest three) before it is rebuilt.
/// Not locked against threads: its one user writes under the log lock.
class KESTREL_API EventLog {
 public:
  /// Opens `path`, creating it when missing. A file whose counters describe
  /// `rows` rows (at most 99999) goes on from them; one of another capacity is
  /// rebuilt keeping its newest entries in age order; an empty one is built
  /// with blank rows; a damaged one is kept aside first, and the new log's
  /// first row names the copy. This object resizes the file
  /// only here, once: afterwards its entries follow the capacity the file has,
  /// whoever set it. Never throws for file errors: afterwards the file is
  /// either open and well formed, or closed. A resize that fails (a full
  /// disk) leaves the old file as it was, open.
  EventLog(const DLLWString& path, std::uint32_t rows, std::uint32_t minimumPriority);
  ~EventLog();

  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  /// Places one entry in the row after the file's latest and paints it gold.
  /// True when written, or skipped (priority below the minimum, or no rows);
  /// false when the file is closed, the entry's texts cannot be made (a time
  /// beyond the calendar) or a write failed; the counters in the file then
  /// still describe the last complete entry.
  bool WriteEntry(const AbsTime& time, std::uint32_t priority, const char* sourceFile,
                  std::int32_t line, const char* message);

  /// Whether the log file is open.
  bool IsOpen() const noexcept;

 private:
  bool LockCurrentFile(bool byPath, std::int64_t& size);
  int ReadLayout(std::int64_t size, std::uint32_t& used, std::uint32_t& latest,
                 std::uint32_t& capacity);
  bool StartAfresh(std::int64_t size);
  bool Rebuild(bool fresh, std::uint32_t used, std::uint32_t latest, const char* firstRow);
  bool UseOwnName(const char* why);

  BinaryFile m_file;
  DLLWString m_path;  // the log's name, or the name of this user's own
  bool m_ownName = false;
  std::uint32_t m_wantedRows;
  std::uint32_t m_minimumPriority;
};

}  // namespace tl::kestrel::osdep
