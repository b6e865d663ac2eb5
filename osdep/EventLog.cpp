#include "osdep/EventLog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "osdep/AbsTimeToString.h"
#include "osdep/EventLogFormat.h"
#include "osdep/IntegerToString.h"
#include "osdep/OSException.h"

namespace tl::kestrel::osdep {

namespace {

namespace fmt = eventlog;

// Open modes of BinaryFile.
constexpr std::uint32_t kOpenExisting = 0x04;    // read and write
constexpr std::uint32_t kOpenOrCreate = 0x14;    // read and write, create
constexpr std::uint32_t kCreateTruncate = 0x1C;  // read and write, create, truncate
constexpr std::int32_t kFromStart = 0;
constexpr std::int32_t kFromEnd = 2;

// Rows per block when the file is initialised or resized: about 1 MiB, so a
// log of 99999 rows takes some 70 writes rather than one per row.
constexpr std::uint32_t kRowsPerBlock = 1536;

bool SeekTo(BinaryFile& file, std::uint64_t offset) {
  return file.Seek(static_cast<std::int32_t>(offset), kFromStart) ==
         static_cast<std::int32_t>(offset);
}

// Writes all `size` bytes, going on after short writes; false on an error.
bool WriteAll(BinaryFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
    const std::int32_t written = file.Write(data, chunk);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads exactly `size` bytes; false on an error or when the file ends first.
bool ReadAll(BinaryFile& file, char* data, std::size_t size) {
  while (size > 0) {
    const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
    const std::int32_t got = file.Read(data, chunk);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadRows(BinaryFile& file, std::uint32_t firstRow, std::uint32_t count, char* into) {
  if (count == 0) return true;
  return SeekTo(file, fmt::RowOffset(firstRow)) &&
         ReadAll(file, into, static_cast<std::size_t>(count) * fmt::kRowSize);
}

// Writes the counters and the header, which open every file, in one call.
bool WriteCountersAndHeader(BinaryFile& file, std::uint32_t used, std::uint32_t latest,
                            std::uint32_t capacity) {
  char head[fmt::kFirstRowOffset];
  fmt::MakeCounters(head, used, latest, capacity);
  std::memcpy(head + fmt::kCountersSize, fmt::kHeader, fmt::kHeaderSize);
  return WriteAll(file, head, sizeof head);
}

// Writes `count` blank rows and then the footer, a block of rows at a time.
bool WriteBlankRowsAndFooter(BinaryFile& file, std::uint32_t count) {
  const std::uint32_t perBlock = std::min(count, kRowsPerBlock);
  std::vector<char> block(static_cast<std::size_t>(perBlock) * fmt::kRowSize + fmt::kFooterSize);
  for (std::uint32_t i = 0; i < perBlock; ++i) fmt::MakeBlankRow(block.data() + i * fmt::kRowSize);
  while (count > perBlock) {
    if (!WriteAll(file, block.data(), static_cast<std::size_t>(perBlock) * fmt::kRowSize))
      return false;
    count -= perBlock;
  }
  // The last block carries the footer right after its rows.
  char* footer = block.data() + static_cast<std::size_t>(count) * fmt::kRowSize;
  std::memcpy(footer, fmt::kFooter, fmt::kFooterSize);
  return WriteAll(file, block.data(),
                  static_cast<std::size_t>(count) * fmt::kRowSize + fmt::kFooterSize);
}

// Opens `file` afresh, creating and truncating it; false when that fails.
bool Recreate(BinaryFile& file, const DLLWString& path) {
  file.Close();
  try {
    file.Open(path, kCreateTruncate);
  } catch (const OSException&) {
    return false;
  }
  return true;
}

// Wide text as narrow text in the default code page. Text of ASCII
// characters only (digits, and the time text in most locales) is the same in
// every code page the library runs with, so it is narrowed unit by unit
// without the converter.
DLLString Narrow(const DLLWString& wide) {
  char buffer[128];
  const std::size_t n = wide.length();
  if (n < sizeof buffer) {
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i) {
      ascii = wide[i] < 0x80;
      buffer[i] = static_cast<char>(wide[i]);
    }
    if (ascii) {
      buffer[n] = '\0';
      return DLLString(buffer);
    }
  }
  return DLLString(wide);
}

DLLString DecimalText(std::uint32_t value) { return Narrow(IntegerToString(value, 10)); }

}  // namespace

EventLog::EventLog(const DLLWString& path, std::uint32_t rows, std::uint32_t minimumPriority)
    : m_rowCapacity(std::min(rows, fmt::kMaxRows)),
      m_usedRows(0),
      m_latestRow(0),
      m_minimumPriority(minimumPriority),
      m_latestRowKnown(false) {
  try {
    try {
      m_file.Open(path, kOpenExisting);
    } catch (const OSException&) {
      try {
        m_file.Open(path, kOpenOrCreate);
      } catch (const OSException&) {
        return;  // neither opened nor created: the log stays closed
      }
    }

    // The counters must be well formed and fit the file; a file that does not
    // hold what they imply is treated as new.
    char block[fmt::kCountersSize];
    fmt::Counters stored;
    const bool readable = SeekTo(m_file, 0) && ReadAll(m_file, block, sizeof block) &&
                          fmt::ParseCounters(block, stored);
    const std::int32_t size = readable ? m_file.Seek(0, kFromEnd) : -1;
    if (!readable || size < 0 || !fmt::CountersFitFile(stored, static_cast<std::uint64_t>(size))) {
      Initialise(path);
      return;
    }
    m_usedRows = stored.used;
    m_latestRow = stored.latest;
    if (stored.capacity != m_rowCapacity) Resize(path);
  } catch (const std::exception&) {
    // Only memory can run out here; a log that could not be laid out is closed.
    m_file.Close();
  }
}

EventLog::~EventLog() { m_file.Close(); }

bool EventLog::IsOpen() const noexcept { return m_file.IsOpen(); }

void EventLog::Initialise(const DLLWString& path) {
  m_usedRows = 0;
  m_latestRow = m_rowCapacity;  // so that the first entry lands in row 1
  if (!Recreate(m_file, path)) return;
  if (!WriteCountersAndHeader(m_file, m_usedRows, m_latestRow, m_rowCapacity) ||
      !WriteBlankRowsAndFooter(m_file, m_rowCapacity)) {
    // A half-written layout would let later entries land outside it.
    m_file.Close();
  }
}

void EventLog::Resize(const DLLWString& path) {
  const std::uint32_t keep = std::min(m_usedRows, m_rowCapacity);

  // The kept rows in age order: the older part (the end of a wrapped ring),
  // then the newer part ending at the latest row.
  // Not value-initialised: every byte is read from the file before use.
  const std::size_t keptSize = static_cast<std::size_t>(keep) * fmt::kRowSize;
  std::unique_ptr<char[]> kept(new char[keptSize == 0 ? 1 : keptSize]);
  std::uint32_t newer = keep;
  std::uint32_t newerFirst = m_latestRow - keep + 1;
  std::uint32_t older = 0;
  std::uint32_t olderFirst = 0;
  if (keep > m_latestRow) {
    newer = m_latestRow;
    newerFirst = 1;
    older = keep - m_latestRow;
    olderFirst = m_usedRows + m_latestRow - keep + 1;
  }
  if (!ReadRows(m_file, olderFirst, older, kept.get()) ||
      !ReadRows(m_file, newerFirst, newer,
                kept.get() + static_cast<std::size_t>(older) * fmt::kRowSize)) {
    Initialise(path);  // rows that cannot be read back are not kept
    return;
  }

  if (!Recreate(m_file, path)) return;
  m_usedRows = keep;
  m_latestRow = keep;
  if (!WriteCountersAndHeader(m_file, m_usedRows, m_latestRow, m_rowCapacity) ||
      !WriteAll(m_file, kept.get(), keptSize) ||
      !WriteBlankRowsAndFooter(m_file, m_rowCapacity - keep)) {
    m_file.Close();
    return;
  }
  if (keep != 0) {
    std::memcpy(m_latestRowBytes, kept.get() + keptSize - fmt::kRowSize, fmt::kRowSize);
    m_latestRowKnown = true;
  }
}

bool EventLog::WriteEntry(const AbsTime& time, std::uint32_t priority, const char* sourceFile,
                          std::int32_t line, const char* message) {
  if (!m_file.IsOpen()) return false;
  if (priority < m_minimumPriority || m_rowCapacity == 0) return true;
  try {
    const DLLString priorityText = DecimalText(priority);
    const DLLString lineText = DecimalText(static_cast<std::uint32_t>(line));
    DLLString timeText;
    if (time != InvalidAbsTime) {
      timeText = Narrow(AbsTimeToString(time, nullptr, nullptr, 3, kZoneLocal, false, nullptr));
    }

    const std::uint32_t latest = m_latestRow + 1 > m_rowCapacity ? 1 : m_latestRow + 1;
    const std::uint32_t used = m_usedRows < m_rowCapacity ? m_usedRows + 1 : m_usedRows;

    // The old newest row turns white again and the new one is gold. Its two
    // rows side by side: [old row | new row].
    char rows[2 * fmt::kRowSize];
    char* row = rows + fmt::kRowSize;
    fmt::MakeBlankRow(row);
    std::memcpy(row, fmt::kLatestPrefix, fmt::kPrefixSize);
    fmt::PutCell(row, fmt::kTimeCell, timeText.c_str());
    fmt::PutCell(row, fmt::kPriorityCell, priorityText.c_str());
    fmt::PutCell(row, fmt::kModuleCell, sourceFile);
    fmt::PutCell(row, fmt::kLineCell, lineText.c_str());
    fmt::PutCell(row, fmt::kDescriptionCell, message);

    if (m_latestRow != 0 && m_latestRowKnown && latest == m_latestRow + 1) {
      // This object wrote the old row and the new one follows it: both go in
      // one write, the old one with its texts as they are and the white prefix.
      std::memcpy(rows, m_latestRowBytes, fmt::kRowSize);
      std::memcpy(rows, fmt::kPlainPrefix, fmt::kPrefixSize);
      if (!SeekTo(m_file, fmt::RowOffset(m_latestRow)) || !WriteAll(m_file, rows, sizeof rows)) {
        return false;
      }
    } else {
      // Only the old row's prefix changes; its texts stay.
      if (m_latestRow != 0 && (!SeekTo(m_file, fmt::RowOffset(m_latestRow)) ||
                               !WriteAll(m_file, fmt::kPlainPrefix, fmt::kPrefixSize))) {
        return false;
      }
      if (!SeekTo(m_file, fmt::RowOffset(latest)) || !WriteAll(m_file, row, fmt::kRowSize))
        return false;
    }

    // The counters go last, so an entry that was not placed completely leaves
    // the counters of the one before it, in the file and in this object.
    char counters[fmt::kCountersSize];
    fmt::MakeCounters(counters, used, latest, m_rowCapacity);
    if (!SeekTo(m_file, 0) || !WriteAll(m_file, counters, sizeof counters)) return false;
    m_usedRows = used;
    m_latestRow = latest;
    std::memcpy(m_latestRowBytes, row, fmt::kRowSize);
    m_latestRowKnown = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tl::kestrel::osdep
