#pragma once

#include <cstdint>

#include "osdep/AbsTime.h"
#include "osdep/BinaryFile.h"
#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

// An HTML page of fixed size holding the newest internal events in a ring of
// rows (layout in osdep/EventLogFormat.h). The newest row is gold and carries
// the anchor that the link at the top of the page jumps to; three counter
// lines at the start of the file let the next process continue the ring.
// Not locked: its one user writes under the log lock.
class KESTREL_API EventLog {
 public:
  // Opens `path`, creating it when missing. A file whose counters describe
  // `rows` rows (at most 99999) goes on from them; one of another capacity is
  // rewritten keeping its newest entries in age order; anything else (new,
  // empty, damaged) is initialised with blank rows. Never throws for file
  // errors: afterwards the file is either open and well formed, or closed.
  EventLog(const DLLWString& path, std::uint32_t rows, std::uint32_t minimumPriority);
  ~EventLog();

  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Places one entry in the next row of the ring and paints it gold. True when
  // written, or skipped (priority below the minimum, or no rows); false when
  // the file is closed or a write failed, in which case the counters in the
  // file still describe the last complete entry.
  bool WriteEntry(const AbsTime& time, std::uint32_t priority, const char* sourceFile,
                  std::int32_t line, const char* message);

  bool IsOpen() const noexcept;

 private:
  void Initialise(const DLLWString& path);
  void Resize(const DLLWString& path);

  BinaryFile m_file;
  std::uint32_t m_rowCapacity;
  std::uint32_t m_usedRows;
  std::uint32_t m_latestRow;
  std::uint32_t m_minimumPriority;
  // The latest row as this object wrote it, so that the next entry can turn
  // it white and place the row after it with one write.
  bool m_latestRowKnown;
  char m_latestRowBytes[685];
};

}  // namespace tl::kestrel::osdep
