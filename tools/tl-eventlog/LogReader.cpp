// SPDX-License-Identifier: MIT
#include "tools/tl-eventlog/LogReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "osdep/internal/EventLogFormat.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::tools::eventlog {
namespace {

namespace fmt = tl::kestrel::osdep::eventlog;

std::string CellText(const char* row, const fmt::Cell& cell) {
  std::size_t n = cell.width;
  while (n > 0 && row[cell.first + n - 1] == ' ') --n;
  return std::string(row + cell.first, n);
}

// Decimal digits without a leading zero, after a minus sign for a negative
// line (as the log writes numbers, and as JSON takes them).
bool IsNumberCell(const std::string& text) {
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == start || (text[start] == '0' && text.size() > start + 1)) return false;
  if (start == 1 && text == "-0") return false;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// What is wrong with row `number`'s markup, or empty when it is whole.
std::string CheckMarkup(const char* row, std::uint32_t number) {
  const std::string where = "row " + std::to_string(number);
  for (const fmt::Piece& piece : fmt::kRowPieces) {
    if (piece.offset == 0) continue;  // the prefix is checked below
    if (std::memcmp(row + piece.offset, piece.text, std::strlen(piece.text)) != 0) {
      return where + " is damaged";
    }
  }
  if (std::memcmp(row, fmt::kLatestPrefix, fmt::kPrefixSize) != 0 &&
      std::memcmp(row, fmt::kPlainPrefix, fmt::kPrefixSize) != 0) {
    return where + " has a damaged start";
  }
  return std::string();
}

// What is wrong with row `number` as the holder of an entry, or empty.
std::string CheckEntry(const char* row, std::uint32_t number) {
  std::string wrong = CheckMarkup(row, number);
  if (wrong.empty() && (!IsNumberCell(CellText(row, fmt::kPriorityCell)) ||
                        !IsNumberCell(CellText(row, fmt::kLineCell)))) {
    wrong = "row " + std::to_string(number) + " holds no priority or line number";
  }
  return wrong;
}

// True when every cell of the row is blank.
bool IsBlankRow(const char* row) {
  for (const fmt::Cell* cell : {&fmt::kTimeCell, &fmt::kPriorityCell, &fmt::kModuleCell,
                                &fmt::kLineCell, &fmt::kDescriptionCell}) {
    if (!CellText(row, *cell).empty()) return false;
  }
  return true;
}

void AppendPlain(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

// A JSON string; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t code;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n =
                   tl::kestrel::platform::utf::DecodeUtf8(s + i, text.size() - i, code)) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

void AppendEntry(std::string& out, const char* row, bool json) {
  const std::string time = CellText(row, fmt::kTimeCell);
  const std::string priority = CellText(row, fmt::kPriorityCell);
  const std::string module = CellText(row, fmt::kModuleCell);
  const std::string line = CellText(row, fmt::kLineCell);
  const std::string description = CellText(row, fmt::kDescriptionCell);
  // Plain: the five texts tab-separated, escaped; JSON: one object.
  const std::string* texts[] = {&time, &priority, &module, &line, &description};
  static const char* const kNames[] = {"time", "priority", "module", "line", "description"};
  if (json) out += '{';
  for (std::size_t i = 0; i < 5; ++i) {
    const bool number = i == 1 || i == 3;
    if (json) {
      out += std::string(i == 0 ? "\"" : ",\"") + kNames[i] + "\":";
      if (number) {
        out += *texts[i];
      } else {
        AppendJsonString(out, *texts[i]);
      }
    } else {
      if (i > 0) out += '\t';
      if (number) {
        out += *texts[i];
      } else {
        AppendPlain(out, *texts[i]);
      }
    }
  }
  out += json ? "}\n" : "\n";
}

}  // namespace

ReadResult ReadLog(const char* bytes, std::size_t size, const ReadOptions& options) {
  ReadResult result;
  // Records one damage; true when the reading is to stop (strict).
  auto damaged = [&](const std::string& what) {
    result.damage.push_back(what);
    if (options.strict) result.out.clear();
    return options.strict;
  };

  fmt::Counters counters;
  bool countersGood = false;
  if (size < fmt::kCountersSize || !fmt::ParseCounters(bytes, counters)) {
    if (damaged("not an event log (no counter lines)")) return result;
  } else if (!fmt::CountersFitFile(counters, size)) {
    if (damaged("damaged event log (the counters do not fit the file)")) return result;
  } else {
    countersGood = true;
  }
  if (size >= fmt::kFirstRowOffset &&
      std::memcmp(bytes + fmt::kCountersSize, fmt::kHeader, fmt::kHeaderSize) != 0) {
    if (damaged("damaged event log (header)")) return result;
  }
  if (countersGood && std::memcmp(bytes + fmt::FooterOffset(counters.capacity), fmt::kFooter,
                                  fmt::kFooterSize) != 0) {
    if (damaged("damaged event log (footer)")) return result;
  }

  // The rows and their age order. From the counters: before the ring is
  // full rows 1 to used; afterwards the rows after the latest, then rows 1
  // to the latest. Without them: every row the bytes hold whole, after the
  // one gold row if there is exactly one.
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> order;
  if (countersGood) {
    rows = counters.capacity;
    if (counters.used == counters.capacity && counters.used != 0) {
      for (std::uint32_t r = counters.latest + 1; r <= rows; ++r) order.push_back(r);
      for (std::uint32_t r = 1; r <= counters.latest; ++r) order.push_back(r);
    } else {
      for (std::uint32_t r = 1; r <= counters.used; ++r) order.push_back(r);
    }
  } else {
    const std::size_t fit =
        size > fmt::kFirstRowOffset ? (size - fmt::kFirstRowOffset) / fmt::kRowSize : 0;
    rows = static_cast<std::uint32_t>(fit < fmt::kMaxRows ? fit : fmt::kMaxRows);
    std::uint32_t gold = 0;
    std::uint32_t golds = 0;
    for (std::uint32_t r = 1; r <= rows; ++r) {
      if (std::memcmp(bytes + fmt::RowOffset(r), fmt::kLatestPrefix, fmt::kPrefixSize) == 0) {
        gold = r;
        ++golds;
      }
    }
    if (golds != 1) gold = rows;
    for (std::uint32_t r = gold + 1; r <= rows; ++r) order.push_back(r);
    for (std::uint32_t r = 1; r <= gold; ++r) order.push_back(r);
  }

  std::vector<char> holds(static_cast<std::size_t>(rows) + 1, 0);
  for (std::uint32_t r : order) holds[r] = 1;
  // Rows that hold no entry are checked for their markup only.
  std::vector<char> bad(static_cast<std::size_t>(rows) + 1, 0);
  for (std::uint32_t r = 1; r <= rows; ++r) {
    const char* row = bytes + fmt::RowOffset(r);
    const bool entry = holds[r] && (countersGood || !IsBlankRow(row));
    holds[r] = entry;
    const std::string wrong = entry ? CheckEntry(row, r) : CheckMarkup(row, r);
    if (!wrong.empty()) {
      bad[r] = 1;
      if (damaged(wrong)) return result;
    }
  }
  for (std::uint32_t r : order) {
    if (holds[r] && !bad[r]) AppendEntry(result.out, bytes + fmt::RowOffset(r), options.json);
  }
  return result;
}

}  // namespace tl::tools::eventlog
