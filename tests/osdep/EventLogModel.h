// SPDX-License-Identifier: MIT
#pragma once

// An independent model of the event log file for tests: builds the bytes a
// log must hold from the literal pieces of its layout, so the tests compare
// the library's file against text written out here, not against the
// library's own layout code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace eventlog_model {

struct Entry {
  std::string time;  // already cut to the cell, as it must appear
  std::string priority;
  std::string module;
  std::string line;
  std::string description;
};

inline std::string CounterLine(std::uint32_t value) {
  std::string digits = std::to_string(value);
  std::string line = "<!--" + digits + std::string(10 - digits.size(), ' ') + "-->\n";
  return line;
}

inline const std::string& Header() {
  static const std::string header =
      "<html>\n<head><meta name=\"GENERATOR\" content=\"TL Internal Event Log for Tarnell\"><title>"
      "Internal Event Log </title></head>\n<body>\n<a href=\"#X\"><font color=\"#912B65\"><center>"
      "<b>Click here to view the most recent Internal Event.</b></center></font></a>\n<table "
      "border>\n<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\"><b>Time</b></font>"
      "</td><td><font color=\"#FFFFFF\"><b>Priority</b></font></td><td><font color=\"#FFFFFF\"><b>"
      "Module</b></font></td><td><font color=\"#FFFFFF\"><b>Line</b></font></td><td><font "
      "color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
  return header;
}

inline std::string Footer() { return "</table>\n</body>\n</html>\n"; }

inline std::string Pad(const std::string& text, std::size_t width) {
  std::string cell = text.substr(0, width);
  cell.append(width - cell.size(), ' ');
  return cell;
}

// One row: blank when `entry` is empty; gold with the anchor when `latest`.
inline std::string Row(const std::optional<Entry>& entry, bool latest) {
  const Entry e = entry.value_or(Entry{});
  std::string row = latest ? "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>"
                           : "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(16, ' ');
  row += Pad(e.time, 48);
  row += "</td><td align=center>" + Pad(e.priority, 6);
  row += "</td><td>" + Pad(e.module, 255);
  row += "</td><td align=center>" + Pad(e.line, 6);
  row += "</td><td>" + Pad(e.description, 255);
  row += "</td></tr>\n";
  return row;
}

// A whole file: `rows` holds one slot per row (capacity = rows.size());
// `goldRow` is the 1-based row painted gold, 0 for none.
inline std::string File(std::uint32_t used, std::uint32_t latest,
                        const std::vector<std::optional<Entry>>& rows, std::uint32_t goldRow) {
  std::string file;
  file.reserve(643 + 685 * rows.size());
  file += CounterLine(used) + CounterLine(latest) +
          CounterLine(static_cast<std::uint32_t>(rows.size())) + Header();
  for (std::size_t i = 0; i < rows.size(); ++i) file += Row(rows[i], goldRow == i + 1);
  return file + Footer();
}

// A freshly initialised file of `capacity` blank rows.
inline std::string NewFile(std::uint32_t capacity) {
  return File(0, capacity, std::vector<std::optional<Entry>>(capacity), 0);
}

// The file after `entries` went in order into a ring of `capacity` rows
// starting at row 1.
inline std::string RingFile(std::uint32_t capacity, const std::vector<Entry>& entries) {
  std::vector<std::optional<Entry>> rows(capacity);
  std::uint32_t latest = capacity;
  for (const Entry& e : entries) {
    latest = latest == capacity ? 1 : latest + 1;
    rows[latest - 1] = e;
  }
  const std::uint32_t used =
      static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), capacity));
  return File(used, latest, rows, entries.empty() ? 0 : latest);
}

// Equal bytes, or where the first difference lies (a whole log is too long
// for a readable diff).
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
         << at << "\n  actual:   \"" << actual.substr(from, 100) << "\"\n  expected: \""
         << expected.substr(from, 100) << "\"";
}

// What a log file holds, as read back by CheckLog.
struct Contents {
  std::uint32_t used = 0;
  std::uint32_t latest = 0;
  std::uint32_t capacity = 0;
  std::vector<Entry> entries;  // oldest first
};

inline bool ParseCounter(const std::string& line, std::uint32_t& value) {
  if (line.size() != 18 || line.compare(0, 4, "<!--") != 0 || line.compare(14, 4, "-->\n") != 0)
    return false;
  const std::string digits = line.substr(4, 10);
  const std::size_t end = digits.find(' ');
  const std::string number = digits.substr(0, end);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (end != std::string::npos && digits.find_first_not_of(' ', end) != std::string::npos)
    return false;
  value = static_cast<std::uint32_t>(std::stoul(number));
  return true;
}

inline std::string Trimmed(const std::string& cell) {
  const std::size_t end = cell.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : cell.substr(0, end + 1);
}

// Checks every invariant of a log file: three counter lines that fit the
// size, the header and footer, each row exactly as the model writes it (its
// texts read back from it), one gold row, the latest, once entries exist, and
// blank rows beyond the used ones. Fills `contents` when all hold.
//
// An entry cut short by a crash may leave the colours behind (the old newest
// row already white, or the new row gold before the counters name it) until
// the next entry paints them again; `anyColours` accepts either colour on
// every row, the rest unchanged.
inline ::testing::AssertionResult CheckLog(const std::string& bytes, Contents& contents,
                                           bool anyColours = false) {
  Contents c;
  if (bytes.size() < 643)
    return ::testing::AssertionFailure() << "only " << bytes.size() << " bytes";
  if (!ParseCounter(bytes.substr(0, 18), c.used) || !ParseCounter(bytes.substr(18, 18), c.latest) ||
      !ParseCounter(bytes.substr(36, 18), c.capacity)) {
    return ::testing::AssertionFailure() << "bad counter lines: " << bytes.substr(0, 54);
  }
  if (bytes.size() != 643 + 685ull * c.capacity)
    return ::testing::AssertionFailure() << bytes.size() << " bytes for " << c.capacity << " rows";
  if (c.used > c.capacity || c.latest > c.capacity || (c.used != 0 && c.latest > c.used))
    return ::testing::AssertionFailure() << "counters " << c.used << " " << c.latest;
  if (bytes.compare(54, Header().size(), Header()) != 0)
    return ::testing::AssertionFailure() << "header";
  if (bytes.compare(bytes.size() - 25, 25, Footer()) != 0)
    return ::testing::AssertionFailure() << "footer";
  std::vector<std::optional<Entry>> rows(c.capacity);
  for (std::uint32_t r = 1; r <= c.capacity; ++r) {
    const std::string row = bytes.substr(618 + 685ull * (r - 1), 685);
    const bool gold = c.used != 0 && r == c.latest;
    Entry e{Trimmed(row.substr(42, 48)), Trimmed(row.substr(112, 6)), Trimmed(row.substr(127, 255)),
            Trimmed(row.substr(404, 6)), Trimmed(row.substr(419, 255))};
    const bool holds = r <= c.used;
    const std::optional<Entry> slot = holds ? std::optional<Entry>(e) : std::nullopt;
    bool matches = row == Row(slot, gold);
    if (!matches && anyColours) {
      // The row after the latest may hold the cut entry even beyond the
      // used rows.
      const std::uint32_t after = c.latest == c.capacity ? 1 : c.latest + 1;
      const std::optional<Entry> cut = holds || r == after ? std::optional<Entry>(e) : slot;
      matches = row == Row(cut, true) || row == Row(cut, false);
    }
    if (!matches) {
      return ::testing::AssertionFailure()
             << "row " << r << (gold ? " (gold)" : "") << (holds ? "" : " (blank)") << ": "
             << row.substr(0, 60) << "... (counters " << c.used << ", " << c.latest << ", "
             << c.capacity << ")";
    }
    if (holds) rows[r - 1] = e;
  }
  // Oldest first: after a wrap, the rows after the latest, then 1 to latest.
  if (c.used == c.capacity) {
    for (std::uint32_t r = c.latest + 1; r <= c.capacity; ++r) c.entries.push_back(*rows[r - 1]);
    for (std::uint32_t r = 1; r <= c.latest && r <= c.used; ++r) c.entries.push_back(*rows[r - 1]);
  } else {
    for (std::uint32_t r = 1; r <= c.used; ++r) c.entries.push_back(*rows[r - 1]);
  }
  contents = c;
  return ::testing::AssertionSuccess();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace eventlog_model
