// SPDX-License-Identifier: MIT
#include "osdep/EventLog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "osdep/AbsTimeToString.h"
#include "osdep/OSException.h"
#include "osdep/internal/EventLogFormat.h"

namespace tl::kestrel::osdep {

namespace {

namespace fmt = eventlog;

// Rows per block when a file is built: about 1 MiB, so a log of 99999 rows
// takes some 70 writes rather than one per row.
constexpr std::uint32_t kRowsPerBlock = 1536;

// How often an object follows its file to a replacement before it gives up
// (each replacement is a complete rebuild by another process).
constexpr int kReplacementsFollowed = 16;

// Writes all `size` bytes from the file's offset, going on after short
// writes; false on an error.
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

// Writes all `size` bytes at `offset`; false on an error.
bool WriteAllAt(BinaryFile& file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
    const std::int32_t written = file.WriteAt(data, chunk, offset);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

// Reads up to `size` bytes at `offset`: the bytes read (fewer when the file
// ends first), or -1 on an error.
std::int64_t ReadAllAt(BinaryFile& file, char* data, std::size_t size, std::uint64_t offset) {
  std::int64_t total = 0;
  while (size > 0) {
    const std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
    const std::int32_t got = file.ReadAt(data, chunk, offset);
    if (got < 0) return -1;
    if (got == 0) break;
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
    total += got;
  }
  return total;
}

bool ReadRows(BinaryFile& file, std::uint32_t firstRow, std::uint32_t count, char* into) {
  if (count == 0) return true;
  const std::size_t size = static_cast<std::size_t>(count) * fmt::kRowSize;
  return ReadAllAt(file, into, size, fmt::RowOffset(firstRow)) == static_cast<std::int64_t>(size);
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

// Creates the file at `path`, which must not exist. A file left there by a
// builder that died is removed first: only the holder of the log's lock
// builds, so no one else is using it.
bool CreateNew(BinaryFile& file, const DLLWString& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      file.Open(path,
                BinaryFile::ReadWriteMode | BinaryFile::CreateMode | BinaryFile::ExclusiveMode);
      return true;
    } catch (const OSException&) {
      if (attempt == 0) BinaryFile::Remove(path);
    }
  }
  return false;
}

// Gives up the file's lock when it goes out of scope (whichever file the
// object holds by then).
class Unlocker {
 public:
  explicit Unlocker(BinaryFile& file) noexcept : m_file(file) {}
  ~Unlocker() { m_file.Unlock(); }
  Unlocker(const Unlocker&) = delete;
  Unlocker& operator=(const Unlocker&) = delete;

 private:
  BinaryFile& m_file;
};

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

// The decimal digits of `value`, NUL-terminated.
void DecimalText(std::uint32_t value, char (&text)[11]) {
  char reversed[10];
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
  text[n] = '\0';
}

}  // namespace

EventLog::EventLog(const DLLWString& path, std::uint32_t rows, std::uint32_t minimumPriority)
    : m_wantedRows(std::min(rows, fmt::kMaxRows)), m_minimumPriority(minimumPriority) {
  try {
    m_path = path;
    std::int64_t size = 0;
    if (!LockCurrentFile(true, size)) {
      m_file.Close();
      return;
    }
    Unlocker unlock(m_file);
    std::uint32_t used = 0;
    std::uint32_t latest = 0;
    std::uint32_t capacity = 0;
    const int layout = ReadLayout(size, used, latest, capacity);
    if (layout < 0 || (layout == 0 && !Rebuild(true, 0, 0))) {
      // Unreadable, or no log could be built where none was.
      m_file.Unlock();
      m_file.Close();
      return;
    }
    // The opening object resizes, once. When that fails the old file stays
    // whole, and this object's entries follow its capacity.
    if (layout > 0 && capacity != m_wantedRows) Rebuild(false, used, latest);
  } catch (const std::exception&) {
    // Only memory can run out here; a log that could not be laid out is closed.
    m_file.Unlock();
    m_file.Close();
  }
}

EventLog::~EventLog() { m_file.Close(); }

bool EventLog::IsOpen() const noexcept { return m_file.IsOpen(); }

// Opens the file at the path when none is open, takes its lock and gives its
// size. When the file was replaced by then (a process renamed a rebuilt log
// over it), this object gives up the old one and goes on with the new one.
// `byPath` compares the path's identity with the open file's; otherwise the
// platform's cheaper check of a replacement by rename serves (on Linux, that
// the file still has a name), as every writer's rebuild renames over the
// path. False, with no lock held, on failure.
bool EventLog::LockCurrentFile(bool byPath, std::int64_t& size) {
  for (int attempt = 0; attempt < kReplacementsFollowed; ++attempt) {
    if (!m_file.IsOpen()) {
      try {
        m_file.Open(m_path, BinaryFile::ReadWriteMode | BinaryFile::CreateMode);
      } catch (const OSException&) {
        return false;  // the log stays closed
      }
    }
    if (!m_file.Lock()) return false;
    bool current = false;
    if (!m_file.Examine(m_path, size, current)) {
      m_file.Unlock();
      return false;
    }
    if (current && byPath) current = m_file.IsAt(m_path);
    if (current) return true;
    m_file.Unlock();
    m_file.Close();
  }
  return false;
}

// The counters of the locked file of `size` bytes: 1 when they describe a
// ring that fits the file, 0 when the file is no such log (new, empty,
// damaged), -1 when it cannot be read.
int EventLog::ReadLayout(std::int64_t size, std::uint32_t& used, std::uint32_t& latest,
                         std::uint32_t& capacity) {
  char block[fmt::kCountersSize];
  const std::int64_t got = ReadAllAt(m_file, block, sizeof block, 0);
  if (got < 0) return -1;
  fmt::Counters counters;
  if (got != static_cast<std::int64_t>(sizeof block) || !fmt::ParseCounters(block, counters) ||
      !fmt::CountersFitFile(counters, static_cast<std::uint64_t>(size))) {
    return 0;
  }
  used = counters.used;
  latest = counters.latest;
  capacity = counters.capacity;
  return 1;
}

// Builds a log of the wanted capacity beside the locked one: `fresh`, blank
// (its latest row the last, so the first entry lands in row 1); else holding
// the newest of the locked file's `used` entries (the ring ending at row
// `latest`) in age order in its first rows. Then renames it over the path,
// so that the path holds either the whole old file or the whole new one at
// every moment. The new file is locked before it takes the path's name and
// stays locked; the old one is closed. False when anything fails: the old
// file is then kept, and nothing is left beside it.
bool EventLog::Rebuild(bool fresh, std::uint32_t used, std::uint32_t latest) {
  const std::uint32_t rows = m_wantedRows;
  const std::uint32_t keep = std::min(used, rows);

  // The kept rows in age order: the older part (the end of a wrapped ring),
  // then the newer part ending at the latest row.
  // Not value-initialised: every byte is read from the file before use.
  const std::size_t keptSize = static_cast<std::size_t>(keep) * fmt::kRowSize;
  std::unique_ptr<char[]> kept(new char[keptSize == 0 ? 1 : keptSize]);
  std::uint32_t newer = keep;
  std::uint32_t newerFirst = latest - keep + 1;
  std::uint32_t older = 0;
  std::uint32_t olderFirst = 0;
  if (keep > latest) {
    newer = latest;
    newerFirst = 1;
    older = keep - latest;
    olderFirst = used + latest - keep + 1;
  }
  if (!ReadRows(m_file, olderFirst, older, kept.get()) ||
      !ReadRows(m_file, newerFirst, newer,
                kept.get() + static_cast<std::size_t>(older) * fmt::kRowSize)) {
    return false;
  }
  // In a full ring, a gold row just after the latest is an entry that a
  // writer placed and died before counting: it stands where the oldest entry
  // was, and is not kept. The kept rows are painted afresh: the newest gold,
  // the others white.
  char* first = kept.get();
  std::uint32_t keptRows = keep;
  if (keep > 1 && keep == used && std::memcmp(first, fmt::kLatestPrefix, fmt::kPrefixSize) == 0) {
    first += fmt::kRowSize;
    --keptRows;
  }
  for (std::uint32_t r = 0; r < keptRows; ++r) {
    std::memcpy(first + static_cast<std::size_t>(r) * fmt::kRowSize,
                r + 1 == keptRows ? fmt::kLatestPrefix : fmt::kPlainPrefix, fmt::kPrefixSize);
  }

  const DLLWString building = m_path + DLLWString(".new");
  BinaryFile next;
  if (!CreateNew(next, building)) return false;
  const bool built = next.Lock() &&
                     WriteCountersAndHeader(next, keptRows, fresh ? rows : keptRows, rows) &&
                     WriteAll(next, first, static_cast<std::size_t>(keptRows) * fmt::kRowSize) &&
                     WriteBlankRowsAndFooter(next, rows - keptRows) && next.Sync() &&
                     BinaryFile::Rename(building, m_path);
  if (!built) {
    next.Close();
    BinaryFile::Remove(building);
    return false;
  }
  m_file.Unlock();
  m_file.Swap(next);  // the old file closes with `next`
  return true;
}

bool EventLog::WriteEntry(const AbsTime& time, std::uint32_t priority, const char* sourceFile,
                          std::int32_t line, const char* message) {
  if (!m_file.IsOpen()) return false;
  if (priority < m_minimumPriority) return true;
  try {
    char priorityText[11];
    char lineText[11];
    DecimalText(priority, priorityText);
    DecimalText(static_cast<std::uint32_t>(line), lineText);
    DLLString timeText;
    if (time != InvalidAbsTime) {
      timeText = Narrow(AbsTimeToString(time, nullptr, nullptr, 3, kZoneLocal, false, nullptr));
    }
    // Room for the old newest row and the new one side by side:
    // [old row | new row].
    char rows[2 * fmt::kRowSize];
    char* row = rows + fmt::kRowSize;
    // A blank gold row, laid out once.
    static const struct BlankGoldRow {
      BlankGoldRow() {
        fmt::MakeBlankRow(bytes);
        std::memcpy(bytes, fmt::kLatestPrefix, fmt::kPrefixSize);
      }
      char bytes[fmt::kRowSize];
    } blank;
    std::memcpy(row, blank.bytes, fmt::kRowSize);
    fmt::PutCell(row, fmt::kTimeCell, timeText.c_str());
    fmt::PutCell(row, fmt::kPriorityCell, priorityText);
    fmt::PutCell(row, fmt::kModuleCell, sourceFile);
    fmt::PutCell(row, fmt::kLineCell, lineText);
    fmt::PutCell(row, fmt::kDescriptionCell, message);

    std::int64_t size = 0;
    if (!LockCurrentFile(false, size)) return false;
    Unlocker unlock(m_file);
    std::uint32_t used = 0;
    std::uint32_t latest = 0;
    std::uint32_t capacity = 0;
    const int layout = ReadLayout(size, used, latest, capacity);
    if (layout < 0) return false;
    if (layout == 0) {
      // Damaged or emptied since it was opened: started anew at this
      // object's size.
      if (!Rebuild(true, 0, 0)) return false;
      capacity = m_wantedRows;
      latest = capacity;
    }
    if (capacity == 0) return true;

    const std::uint32_t next = latest + 1 > capacity ? 1 : latest + 1;
    const std::uint32_t nextUsed = used < capacity ? used + 1 : used;
    // The old newest row turns white again (only its prefix changes) and the
    // new row goes in: when the new one follows it, both in one write of the
    // old row as read back and the new one. The counters go last, so an
    // entry that was not placed completely leaves the counters of the one
    // before it.
    if (latest != 0 && next == latest + 1) {
      if (ReadAllAt(m_file, rows, fmt::kRowSize, fmt::RowOffset(latest)) !=
          static_cast<std::int64_t>(fmt::kRowSize)) {
        return false;
      }
      std::memcpy(rows, fmt::kPlainPrefix, fmt::kPrefixSize);
      if (!WriteAllAt(m_file, rows, sizeof rows, fmt::RowOffset(latest))) return false;
    } else {
      if (latest != 0 &&
          !WriteAllAt(m_file, fmt::kPlainPrefix, fmt::kPrefixSize, fmt::RowOffset(latest))) {
        return false;
      }
      if (!WriteAllAt(m_file, row, fmt::kRowSize, fmt::RowOffset(next))) return false;
    }
    char counters[fmt::kCountersSize];
    fmt::MakeCounters(counters, nextUsed, next, capacity);
    return WriteAllAt(m_file, counters, sizeof counters, 0);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tl::kestrel::osdep
