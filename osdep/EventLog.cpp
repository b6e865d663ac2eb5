// SPDX-License-Identifier: MIT
#include "osdep/EventLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "osdep/AbsTimeToString.h"
#include "osdep/CriticalSection.h"
#include "osdep/OSException.h"
#include "osdep/internal/EventLogFallback.h"
#include "osdep/internal/EventLogFormat.h"
#include "osdep/path.h"
#include "osdep/platform/codepage.h"
#include "osdep/platform/file.h"
#include "osdep/platform/timetext.h"

namespace tl::kestrel::osdep {

namespace {

namespace fmt = eventlog;

// Rows per block when a file is built: about 1 MiB, so a log of 99999 rows
// takes some 70 writes rather than one per row.
constexpr std::uint32_t kRowsPerBlock = 1536;

// How often an object follows its file to a replacement before it gives up
// (each replacement is a complete rebuild by another process).
constexpr int kReplacementsFollowed = 16;

bool ReadRows(BinaryFile& file, std::uint32_t firstRow, std::uint32_t count, char* into) {
  if (count == 0) return true;
  const std::size_t size = static_cast<std::size_t>(count) * fmt::kRowSize;
  return file.ReadFullyAt(into, size, fmt::RowOffset(firstRow)) == static_cast<std::int64_t>(size);
}

// Writes the counters and the header, which open every file, in one call.
bool WriteCountersAndHeader(BinaryFile& file, std::uint32_t used, std::uint32_t latest,
                            std::uint32_t capacity) {
  char head[fmt::kFirstRowOffset];
  fmt::MakeCounters(head, used, latest, capacity);
  std::memcpy(head + fmt::kCountersSize, fmt::kHeader, fmt::kHeaderSize);
  return file.WriteFully(head, sizeof head);
}

// Writes `count` blank rows and then the footer, a block of rows at a time.
bool WriteBlankRowsAndFooter(BinaryFile& file, std::uint32_t count) {
  const std::uint32_t perBlock = std::min(count, kRowsPerBlock);
  std::vector<char> block(static_cast<std::size_t>(perBlock) * fmt::kRowSize + fmt::kFooterSize);
  for (std::uint32_t i = 0; i < perBlock; ++i) fmt::MakeBlankRow(block.data() + i * fmt::kRowSize);
  while (count > perBlock) {
    if (!file.WriteFully(block.data(), static_cast<std::size_t>(perBlock) * fmt::kRowSize))
      return false;
    count -= perBlock;
  }
  // The last block carries the footer right after its rows.
  char* footer = block.data() + static_cast<std::size_t>(count) * fmt::kRowSize;
  std::memcpy(footer, fmt::kFooter, fmt::kFooterSize);
  return file.WriteFully(block.data(),
                         static_cast<std::size_t>(count) * fmt::kRowSize + fmt::kFooterSize);
}

// Temporary files are named after the log with a random suffix of this many
// characters: "host.html.new-" and six letters or digits.
constexpr char kTemporaryInfix[] = ".new-";
constexpr std::size_t kTemporarySuffix = 6;
constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Damaged logs are kept as "<stem>.damaged-<UTC time>.html", the newest few.
constexpr char kDamagedInfix[] = ".damaged-";
constexpr std::size_t kDamagedStampSize = 16;  // 20261231T235959Z
constexpr std::size_t kDamagedKept = 3;

// Random bits for temporary names: the system's random device once, then a
// counter mixed in, so that names differ between processes and calls.
std::uint64_t RandomBits() {
  static const std::uint64_t seed = [] {
    std::uint64_t value = reinterpret_cast<std::uintptr_t>(&kSuffixLetters);
    try {
      std::random_device device;
      value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
    }
    return value;
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31) ^ static_cast<std::uint64_t>(AbsTime::Now().fraction);
}

// Creates a file of its own beside the log, under a name no one else has
// (created exclusively, so a file or folder planted at a name is never
// opened), and gives its path.
bool CreateTemporary(BinaryFile& file, const DLLWString& logPath, DLLWString& created) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::uint64_t bits = RandomBits();
    char suffix[kTemporarySuffix + 1];
    for (std::size_t i = 0; i < kTemporarySuffix; ++i, bits /= 62)
      suffix[i] = kSuffixLetters[bits % 62];
    suffix[kTemporarySuffix] = '\0';
    const DLLWString path = logPath + DLLWString(kTemporaryInfix) + DLLWString(suffix);
    try {
      file.Open(path,
                BinaryFile::ReadWriteMode | BinaryFile::CreateMode | BinaryFile::ExclusiveMode);
      created = path;
      return true;
    } catch (const PosixError& error) {
      if (error.GetOSErrorCode() != EEXIST) return false;
    } catch (const OSException&) {
      return false;
    }
  }
  return false;
}

// The folder part of `path`, with its final separator.
DLLWString FolderOf(const DLLWString& path) {
  return path.substr(0, path.length() - FileNamePart(path).length());
}

// The files of `folder` whose names start with `prefix` and that belong to
// the process's user.
std::vector<DLLWString> OwnFilesNamed(const DLLWString& folder, const DLLWString& prefix) {
  struct Found {
    std::vector<DLLWString> names;
    bool failed = false;
  } found;
  platform::ForEachOwnFile(
      folder.c_str(), prefix.c_str(),
      [](void* context, const WChar* name) {
        auto* into = static_cast<Found*>(context);
        try {
          into->names.emplace_back(name);
        } catch (const std::exception&) {
          into->failed = true;
        }
      },
      &found);
  return found.names;
}

bool IsSuffixLetter(WChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Removes this user's temporary files of the log at `logPath` that a builder
// left when it died: only the holder of the log's lock builds, and the
// caller holds it, so none of them is in use.
void RemoveStaleTemporaries(const DLLWString& logPath) {
  const DLLWString folder = FolderOf(logPath);
  const DLLWString prefix = FileNamePart(logPath) + DLLWString(kTemporaryInfix);
  for (const DLLWString& name : OwnFilesNamed(folder, prefix)) {
    if (name.length() != prefix.length() + kTemporarySuffix) continue;
    bool random = true;
    for (std::size_t i = prefix.length(); i < name.length(); ++i)
      random = random && IsSuffixLetter(name[i]);
    if (random) BinaryFile::Remove(folder + name);
  }
}

// The log's name without its ".html", the start of the names of its own and
// of its kept damaged copies.
DLLWString StemOf(const DLLWString& path) {
  static const char kHtml[] = ".html";
  const std::size_t n = sizeof kHtml - 1;
  if (path.length() <= n) return path;
  for (std::size_t i = 0; i < n; ++i) {
    if (path[path.length() - n + i] != static_cast<WChar>(kHtml[i])) return path;
  }
  return path.substr(0, path.length() - n);
}

// The UTC time of `time` as 20261231T235959Z (the platform's calendar of
// file times; 16010101T000000Z for a time it cannot place).
void UtcStamp(const AbsTime& time, char (&stamp)[kDamagedStampSize + 1]) {
  std::int32_t status = 0;
  const std::int64_t ticks = time.ToInt64SinceEpoch(1601, kTicks100ns, kRoundTowardZero, &status);
  platform::SystemTime fields{1601, 1, 1, 1, 0, 0, 0, 0};
  if (status < 0 || ticks < 0 ||
      !platform::FileTimeToSystemTime(static_cast<std::uint64_t>(ticks), fields)) {
    fields = platform::SystemTime{1601, 1, 1, 1, 0, 0, 0, 0};
  }
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02uT%02u%02u%02uZ", fields.year % 10000u,
                fields.month % 100u, fields.day % 100u, fields.hour % 100u, fields.minute % 100u,
                fields.second % 100u);
}

// Orders kept damaged logs by their names' time and then their number, the
// oldest first; names of another shape sort before all.
struct DamagedName {
  DLLWString name;
  std::string stamp;
  unsigned long number = 0;
};

// This user's damaged copies of the log at `logPath`, the oldest first.
std::vector<DamagedName> DamagedCopies(const DLLWString& logPath) {
  const DLLWString folder = FolderOf(logPath);
  const DLLWString prefix = FileNamePart(StemOf(logPath)) + DLLWString(kDamagedInfix);
  std::vector<DamagedName> copies;
  for (const DLLWString& name : OwnFilesNamed(folder, prefix)) {
    // The rest: the stamp, an optional "-number", then ".html".
    const DLLString rest(name.substr(prefix.length()));
    const std::string text = rest.c_str();
    if (text.size() < kDamagedStampSize + 5 || text.compare(text.size() - 5, 5, ".html") != 0)
      continue;
    DamagedName copy{name, text.substr(0, kDamagedStampSize), 0};
    const std::string number = text.substr(kDamagedStampSize, text.size() - 5 - kDamagedStampSize);
    if (!number.empty()) {
      if (number[0] != '-' || number.size() < 2 || number.size() > 6 ||
          number.find_first_not_of("0123456789", 1) != std::string::npos)
        continue;
      copy.number = std::strtoul(number.c_str() + 1, nullptr, 10);
    }
    copies.push_back(copy);
  }
  std::sort(copies.begin(), copies.end(), [](const DamagedName& a, const DamagedName& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
  });
  return copies;
}

// Keeps only the newest kDamagedKept of this user's damaged copies of the log
// at `logPath`.
void RemoveOldDamagedCopies(const DLLWString& logPath) {
  const std::vector<DamagedName> copies = DamagedCopies(logPath);
  const DLLWString folder = FolderOf(logPath);
  for (std::size_t i = 0; i + kDamagedKept < copies.size(); ++i)
    BinaryFile::Remove(folder + copies[i].name);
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

// Writes `text` into the cell, cut back to its last whole character.
void PutText(char* row, const fmt::Cell& cell, const char* text) {
  if (text == nullptr) return;
  std::size_t length = 0;
  while (length <= cell.width && text[length] != '\0') ++length;
  fmt::PutCell(row, cell, text, platform::WholeCharacterPrefix(text, length, cell.width));
}

// Lays out one entry's gold row in `row` (kRowSize bytes). Throws what making
// the time text throws.
void MakeEntryRow(char* row, const AbsTime& time, std::uint32_t priority, const char* sourceFile,
                  std::int32_t line, const char* message) {
  char priorityText[8];
  char lineText[8];
  fmt::SaturatedDecimal(priority, priorityText);
  fmt::SaturatedDecimal(line, lineText);
  DLLString timeText;
  if (time != InvalidAbsTime) {
    timeText = Narrow(AbsTimeToString(time, nullptr, nullptr, 3, kZoneLocal, false, nullptr));
  }
  // A blank gold row, laid out once.
  static const struct BlankGoldRow {
    BlankGoldRow() {
      fmt::MakeBlankRow(bytes);
      std::memcpy(bytes, fmt::kLatestPrefix, fmt::kPrefixSize);
    }
    char bytes[fmt::kRowSize];
  } blank;
  std::memcpy(row, blank.bytes, fmt::kRowSize);
  PutText(row, fmt::kTimeCell, timeText.c_str());
  PutText(row, fmt::kPriorityCell, priorityText);
  PutText(row, fmt::kModuleCell, sourceFile);
  PutText(row, fmt::kLineCell, lineText);
  PutText(row, fmt::kDescriptionCell, message);
}

// Errors of an open that mean the name is not usable by this process (a file
// of another user, a planted link, FIFO, device or folder), rather than that
// no file can be made there at all.
bool NameIsTaken(int error) {
  return error == EACCES || error == EPERM || error == ELOOP || error == ENXIO || error == EISDIR;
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
    RemoveStaleTemporaries(m_path);
    std::uint32_t used = 0;
    std::uint32_t latest = 0;
    std::uint32_t capacity = 0;
    const int layout = ReadLayout(size, used, latest, capacity);
    if (layout < 0 || (layout == 0 && !StartAfresh(size))) {
      // Unreadable, or no log could be built where none was.
      m_file.Unlock();
      m_file.Close();
      return;
    }
    // The opening object resizes, once. When that fails the old file stays
    // whole, and this object's entries follow its capacity.
    if (layout > 0 && capacity != m_wantedRows) Rebuild(false, used, latest, nullptr);
  } catch (const std::exception&) {
    // Only memory can run out here; a log that could not be laid out is closed.
    m_file.Unlock();
    m_file.Close();
  }
}

EventLog::~EventLog() { m_file.Close(); }

bool EventLog::IsOpen() const noexcept { return m_file.IsOpen(); }

// Moves this object from the log's name to the name of its own,
// "<stem>.<user>.html" in the same folder; false when it uses that already
// (or no user tag can be had), and the log is then given up with `why`.
bool EventLog::UseOwnName(const char* why) {
  char tag[192];
  if (!m_ownName && platform::ProcessUserTag(tag, sizeof tag)) {
    m_path = StemOf(m_path) + DLLWString(".") + DLLWString(tag) + DLLWString(".html");
    m_ownName = true;
    return true;
  }
  const std::string text = std::string(DLLString(m_path).c_str()) + " " + why;
  eventlog::GiveUpEventLog(text.c_str());
  return false;
}

// Opens the file at the path when none is open, takes its lock and gives its
// size. A file this process's user does not own (checked on the open file)
// is closed untouched, as is a name that cannot be opened because another
// user or a planted link, FIFO or folder holds it: the object moves to a name
// of its own. When the file was replaced by then (a process renamed a
// rebuilt log over it), this object gives up the old one and goes on with
// the new one. `byPath` compares the path's identity with the open file's;
// otherwise the platform's cheaper check of a replacement by rename serves
// (on Linux, that the file still has a name), as every writer's rebuild
// renames over the path. False, with no lock held, on failure.
bool EventLog::LockCurrentFile(bool byPath, std::int64_t& size) {
  for (int attempt = 0; attempt < kReplacementsFollowed; ++attempt) {
    if (!m_file.IsOpen()) {
      try {
        m_file.Open(m_path, BinaryFile::ReadWriteMode | BinaryFile::CreateMode);
      } catch (const PosixError& error) {
        if (NameIsTaken(static_cast<int>(error.GetOSErrorCode())) &&
            UseOwnName("cannot be opened (another user's file, a link, or not a file)")) {
          continue;
        }
        return false;  // the log stays closed
      } catch (const OSException&) {
        return false;
      }
      if (!m_file.IsOwnedByProcessUser()) {
        m_file.Close();
        if (UseOwnName("belongs to another user")) continue;
        return false;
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
  const std::int64_t got = m_file.ReadFullyAt(block, sizeof block, 0);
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

// Starts the locked file, which holds no log, afresh. An empty file (new, or
// left by a creator that died) is simply built; anything else is a damaged
// log, which first gets a second name "<stem>.damaged-<UTC time>.html" so
// that it is kept, and the new log's first row says where it went. A damaged
// log that cannot be kept is not replaced: the log is given up.
bool EventLog::StartAfresh(std::int64_t size) {
  if (size == 0) return Rebuild(true, 0, 0, nullptr);
  AbsTime now;
  {
    ScopedLock timeLock(GetTimeLock());
    now = AbsTime::Now();
  }
  char stamp[kDamagedStampSize + 1];
  UtcStamp(now, stamp);
  const DLLWString stem = StemOf(m_path);
  // A copy of the same second gets the next number, so that names sort by age.
  const std::vector<DamagedName> copies = DamagedCopies(m_path);
  unsigned long first = 0;
  if (!copies.empty() && copies.back().stamp == stamp) first = copies.back().number + 1;
  DLLWString aside;
  bool kept = false;
  for (unsigned long number = first; number < first + 100 && !kept; ++number) {
    std::string name = std::string(kDamagedInfix) + stamp;
    if (number > 0) name += "-" + std::to_string(number);
    name += ".html";
    aside = stem + DLLWString(name.c_str());
    kept = m_file.LinkAs(m_path, aside);
    if (!kept && errno != EEXIST) break;
  }
  if (!kept) {
    const std::string why =
        std::string(DLLString(m_path).c_str()) + " is damaged and cannot be kept aside";
    eventlog::GiveUpEventLog(why.c_str());
    return false;
  }
  RemoveOldDamagedCopies(m_path);
  const std::string note = "The damaged log before this one was kept as " +
                           std::string(DLLString(FileNamePart(aside)).c_str());
  char row[fmt::kRowSize];
  MakeEntryRow(row, now, 1000, "osdep\\EventLog", 0, note.c_str());
  if (Rebuild(true, 0, 0, row)) return true;
  BinaryFile::Remove(aside);  // the path still holds the damaged log
  return false;
}

// Builds a log of the wanted capacity beside the locked one: `fresh`, blank
// (its latest row the last, so the first entry lands in row 1), or holding
// only `firstRow` in row 1 when one is given; else holding the newest of the
// locked file's `used` entries (the ring ending at row `latest`) in age order
// in its first rows. It is built in a temporary file of a name of its own,
// then renamed over the path, so that the path holds either the whole old
// file or the whole new one at every moment. The new file is locked before
// it takes the path's name and stays locked; the old one is closed. False
// when anything fails: the old file is then kept, and nothing is left beside
// it.
bool EventLog::Rebuild(bool fresh, std::uint32_t used, std::uint32_t latest, const char* firstRow) {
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
  const char* first = kept.get();
  std::uint32_t keptRows = keep;
  if (keep > 1 && keep == used && std::memcmp(first, fmt::kLatestPrefix, fmt::kPrefixSize) == 0) {
    first += fmt::kRowSize;
    --keptRows;
  }
  for (std::uint32_t r = 0; r < keptRows; ++r) {
    std::memcpy(const_cast<char*>(first) + static_cast<std::size_t>(r) * fmt::kRowSize,
                r + 1 == keptRows ? fmt::kLatestPrefix : fmt::kPlainPrefix, fmt::kPrefixSize);
  }
  std::uint32_t newLatest = fresh ? rows : keptRows;
  if (firstRow != nullptr && rows > 0) {
    first = firstRow;
    keptRows = 1;
    newLatest = 1;
  }

  BinaryFile next;
  DLLWString building;
  if (!CreateTemporary(next, m_path, building)) return false;
  const bool built = next.Lock() && WriteCountersAndHeader(next, keptRows, newLatest, rows) &&
                     next.WriteFully(first, static_cast<std::size_t>(keptRows) * fmt::kRowSize) &&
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
    // Room for the old newest row and the new one side by side:
    // [old row | new row].
    char rows[2 * fmt::kRowSize];
    char* row = rows + fmt::kRowSize;
    // Made before the lock is taken; a failure counts only once a row is to
    // be written, as a log of no rows skips every entry.
    bool made = true;
    try {
      MakeEntryRow(row, time, priority, sourceFile, line, message);
    } catch (const std::exception&) {
      made = false;
    }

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
      // object's size, the damaged one kept.
      if (!StartAfresh(size)) return false;
      size = m_file.Size();  // the new file, locked
      if (ReadLayout(size, used, latest, capacity) <= 0) return false;
    }
    if (capacity == 0) return true;
    if (!made) return false;

    const std::uint32_t next = latest + 1 > capacity ? 1 : latest + 1;
    const std::uint32_t nextUsed = used < capacity ? used + 1 : used;
    // The old newest row turns white again (only its prefix changes) and the
    // new row goes in: when the new one follows it, both in one write of the
    // old row as read back and the new one. The counters go last, so an
    // entry that was not placed completely leaves the counters of the one
    // before it.
    if (latest != 0 && next == latest + 1) {
      if (m_file.ReadFullyAt(rows, fmt::kRowSize, fmt::RowOffset(latest)) !=
          static_cast<std::int64_t>(fmt::kRowSize)) {
        return false;
      }
      std::memcpy(rows, fmt::kPlainPrefix, fmt::kPrefixSize);
      if (!m_file.WriteFullyAt(rows, sizeof rows, fmt::RowOffset(latest))) return false;
    } else {
      if (latest != 0 &&
          !m_file.WriteFullyAt(fmt::kPlainPrefix, fmt::kPrefixSize, fmt::RowOffset(latest))) {
        return false;
      }
      if (!m_file.WriteFullyAt(row, fmt::kRowSize, fmt::RowOffset(next))) return false;
    }
    char counters[fmt::kCountersSize];
    fmt::MakeCounters(counters, nextUsed, next, capacity);
    return m_file.WriteFullyAt(counters, sizeof counters, 0);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tl::kestrel::osdep
