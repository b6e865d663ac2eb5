// SPDX-License-Identifier: MIT
#pragma once

// Byte layout of the internal event log file: an HTML page of fixed size whose
// first 54 bytes are three comment lines holding the ring's counters.
//
//   offset 0     counter line: used rows          (18 bytes)
//   offset 18    counter line: latest row         (18 bytes)
//   offset 36    counter line: row capacity       (18 bytes)
//   offset 54    header                           (564 bytes)
//   offset 618   rows 1 .. capacity               (685 bytes each)
//   then         footer                           (25 bytes)
//
// Everything here is pure: it builds and checks byte blocks and never touches
// a file, so the library, the command-line reader and the tests share it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tl::kestrel::osdep::eventlog {

constexpr std::uint32_t kMaxRows = 99999;

constexpr std::size_t kCounterLineSize = 18;
constexpr std::size_t kCounterDigits = 10;  // the blanks between "<!--" and "-->\n"
constexpr std::size_t kCounterCount = 3;
constexpr std::size_t kCountersSize = kCounterLineSize * kCounterCount;  // 54

constexpr char kHeader[] =
    "<html>\n<head><meta name=\"GENERATOR\" content=\"TL Internal Event Log for Tarnell\">"
    "<title>Internal Event Log </title></head>\n<body>\n<a href=\"#X\"><font color=\"#912B65\">"
    "<center><b>Click here to view the most recent Internal Event.</b></center></font></a>\n"
    "<table border>\n<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\">"
    "<b>Time</b></font></td><td><font color=\"#FFFFFF\"><b>Priority</b></font></td><td>"
    "<font color=\"#FFFFFF\"><b>Module</b></font></td><td><font color=\"#FFFFFF\"><b>Line</b>"
    "</font></td><td><font color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
constexpr std::size_t kHeaderSize = sizeof kHeader - 1;
static_assert(kHeaderSize == 564, "header block size");

constexpr char kFooter[] = "</table>\n</body>\n</html>\n";
constexpr std::size_t kFooterSize = sizeof kFooter - 1;
static_assert(kFooterSize == 25, "footer block size");

constexpr std::size_t kRowSize = 685;
constexpr std::size_t kFirstRowOffset = kCountersSize + kHeaderSize;  // 618
constexpr std::size_t kFixedSize = kFirstRowOffset + kFooterSize;     // 643

// Prefixes written over the first bytes of a row: gold with the anchor for
// the newest entry, white without it for the one that was newest before.
constexpr char kLatestPrefix[] = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";
constexpr char kPlainPrefix[] = "<tr bgcolor=\"#FFFFFF\"><td>                ";
constexpr std::size_t kPrefixSize = 42;
static_assert(sizeof kLatestPrefix - 1 == kPrefixSize, "latest prefix size");
static_assert(sizeof kPlainPrefix - 1 == kPrefixSize, "plain prefix size");

// One text cell of a row: where its text starts and how many bytes it takes.
struct Cell {
  std::size_t first;
  std::size_t width;
};
constexpr Cell kTimeCell{42, 48};  // after the 16-byte anchor of a gold row
constexpr Cell kPriorityCell{112, 6};
constexpr Cell kModuleCell{127, 255};
constexpr Cell kLineCell{404, 6};
constexpr Cell kDescriptionCell{419, 255};

// The fixed markup of a blank row, as (offset, text) pieces; the gaps between
// them are the cells' blanks.
struct Piece {
  std::size_t offset;
  const char* text;
};
constexpr Piece kRowPieces[] = {
    {0, "<tr bgcolor=\"#FFFFFF\"><td>"},
    {90, "</td><td align=center>"},
    {118, "</td><td>"},
    {382, "</td><td align=center>"},
    {410, "</td><td>"},
    {674, "</td></tr>\n"},
};

constexpr std::uint64_t FileSize(std::uint32_t capacity) {
  return kFixedSize + static_cast<std::uint64_t>(kRowSize) * capacity;
}

// Offset of 1-based row `row` (row i starts at 685 * i - 67).
constexpr std::uint64_t RowOffset(std::uint32_t row) {
  return kFirstRowOffset + static_cast<std::uint64_t>(kRowSize) * (row - 1);
}

constexpr std::uint64_t FooterOffset(std::uint32_t capacity) {
  return kFirstRowOffset + static_cast<std::uint64_t>(kRowSize) * capacity;
}

// Fills `row` (kRowSize bytes) with a blank row.
inline void MakeBlankRow(char* row) {
  std::memset(row, ' ', kRowSize);
  for (const Piece& piece : kRowPieces)
    std::memcpy(row + piece.offset, piece.text, std::strlen(piece.text));
}

// Writes the first `length` bytes of `text` into the cell, at most
// `cell.width` of them; the rest of the cell keeps its blanks. The caller
// cuts `length` back to a whole character of the text's encoding.
inline void PutCell(char* row, const Cell& cell, const char* text, std::size_t length) {
  if (text == nullptr) return;
  std::memcpy(row + cell.first, text, length < cell.width ? length : cell.width);
}

// The decimal text of `value` for a cell of six characters: a number that is
// wider is saturated to 999999 or -99999, never cut to its leading digits.
// NUL-terminated in `text`.
inline void SaturatedDecimal(std::int64_t value, char (&text)[8]) {
  if (value > 999999) value = 999999;
  if (value < -99999) value = -99999;
  std::size_t n = 0;
  if (value < 0) text[n++] = '-';
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  char reversed[6];
  std::size_t digits = 0;
  std::uint64_t rest = magnitude;
  do {
    reversed[digits++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (digits > 0) text[n++] = reversed[--digits];
  text[n] = '\0';
}

// Fills `line` (kCounterLineSize bytes) with a counter line holding `value`,
// digits left-aligned in the ten blanks.
inline void MakeCounterLine(char* line, std::uint32_t value) {
  std::memcpy(line, "<!--          -->\n", kCounterLineSize);
  char digits[kCounterDigits];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) line[4 + i] = digits[n - 1 - i];
}

// Fills `block` (kCountersSize bytes) with the three counter lines.
inline void MakeCounters(char* block, std::uint32_t used, std::uint32_t latest,
                         std::uint32_t capacity) {
  MakeCounterLine(block, used);
  MakeCounterLine(block + kCounterLineSize, latest);
  MakeCounterLine(block + 2 * kCounterLineSize, capacity);
}

// Reads one counter line as this library writes it: "<!--", one to ten
// decimal digits, blanks to fill the ten positions, "-->\n", and a value that
// fits 32 bits. Anything else is refused (returns false, `value` untouched).
inline bool ParseCounterLine(const char* line, std::uint32_t& value) {
  if (std::memcmp(line, "<!--", 4) != 0 || std::memcmp(line + 14, "-->\n", 4) != 0) return false;
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < kCounterDigits && line[4 + i] >= '0' && line[4 + i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint64_t>(line[4 + i] - '0');
  }
  if (i == 0 || v > 0xFFFFFFFFu) return false;
  for (; i < kCounterDigits; ++i) {
    if (line[4 + i] != ' ') return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

struct Counters {
  std::uint32_t used = 0;
  std::uint32_t latest = 0;
  std::uint32_t capacity = 0;
};

// Parses the 54-byte counter block; false when any line is malformed.
inline bool ParseCounters(const char* block, Counters& counters) {
  Counters c;
  if (!ParseCounterLine(block, c.used) || !ParseCounterLine(block + kCounterLineSize, c.latest) ||
      !ParseCounterLine(block + 2 * kCounterLineSize, c.capacity)) {
    return false;
  }
  counters = c;
  return true;
}

// True when the counters describe a ring this library can have left behind in
// a file of `fileSize` bytes: a capacity it can write, the file exactly as
// long as that capacity implies, no more used rows than the capacity, and the
// latest row inside the ring and, once entries exist, a row from 1 to the
// used rows (a fresh file holds used 0 with the latest row at the capacity).
inline bool CountersFitFile(const Counters& c, std::uint64_t fileSize) {
  if (c.capacity > kMaxRows || FileSize(c.capacity) != fileSize) return false;
  if (c.used > c.capacity || c.latest > c.capacity) return false;
  if (c.used != 0 && (c.latest == 0 || c.latest > c.used)) return false;
  return true;
}

}  // namespace tl::kestrel::osdep::eventlog
