// SPDX-License-Identifier: MIT
// tl-eventlog: prints the entries of an internal event log file, oldest first,
// one a line. Usage: tl-eventlog [--json] FILE
//
// Plain output: time, priority, module, line and description, separated by
// tabs; a backslash, tab, line feed or carriage return inside a text is
// written as \\, \t, \n or \r. With --json each line is one JSON object.
// A file that is not a well-formed log, or anything but a regular file (a
// FIFO, a device, a folder, refused without blocking), gives a message on
// standard error and exit status 1; bad usage gives status 2.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "osdep/BinaryFile.h"
#include "osdep/OSException.h"
#include "osdep/internal/EventLogFormat.h"
#include "osdep/posix/UtfCodec.h"

namespace fmt = tl::kestrel::osdep::eventlog;
using tl::kestrel::osdep::BinaryFile;

namespace {

struct Damage {
  std::string what;
};

std::string CellText(const char* row, const fmt::Cell& cell) {
  std::size_t n = cell.width;
  while (n > 0 && row[cell.first + n - 1] == ' ') --n;
  return std::string(row + cell.first, n);
}

// Decimal digits without a leading zero (as the log writes numbers, and as
// JSON takes them).
bool IsNumberCell(const std::string& text) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CheckRow(const char* row, std::uint32_t number, bool holdsEntry) {
  const std::string where = "row " + std::to_string(number);
  for (const fmt::Piece& piece : fmt::kRowPieces) {
    if (piece.offset == 0) continue;  // the prefix is checked below
    if (std::memcmp(row + piece.offset, piece.text, std::strlen(piece.text)) != 0) {
      throw Damage{where + " is damaged"};
    }
  }
  if (std::memcmp(row, fmt::kLatestPrefix, fmt::kPrefixSize) != 0 &&
      std::memcmp(row, fmt::kPlainPrefix, fmt::kPrefixSize) != 0) {
    throw Damage{where + " has a damaged start"};
  }
  if (holdsEntry && (!IsNumberCell(CellText(row, fmt::kPriorityCell)) ||
                     !IsNumberCell(CellText(row, fmt::kLineCell)))) {
    throw Damage{where + " holds no priority or line number"};
  }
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

// Reads the whole file at `path` into `bytes`; false with a message on
// standard error when it cannot.
bool ReadWhole(const char* path, std::vector<char>& bytes) {
  BinaryFile file;
  try {
    file.Open(tl::kestrel::DLLWString(path), BinaryFile::ReadMode);
  } catch (const tl::kestrel::osdep::PosixError& error) {
    const int code = static_cast<int>(error.GetOSErrorCode());
    if (code == ENXIO) {
      std::fprintf(stderr, "tl-eventlog: %s: not a regular file (a FIFO, a device or a folder)\n",
                   path);
    } else {
      std::fprintf(stderr, "tl-eventlog: %s: cannot open: %s\n", path, std::strerror(code));
    }
    return false;
  }
  // The largest log is some 68 MB; anything longer is not one.
  const std::int64_t size = file.Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > fmt::FileSize(fmt::kMaxRows)) {
    std::fprintf(stderr, "tl-eventlog: %s: not an event log (wrong size)\n", path);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::int32_t n =
        file.ReadAt(bytes.data() + got, static_cast<std::uint32_t>(bytes.size() - got), got);
    if (n <= 0) {
      std::fprintf(stderr, "tl-eventlog: %s: cannot read\n", path);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int Run(const char* path, bool json) {
  std::vector<char> bytes;
  if (!ReadWhole(path, bytes)) return 1;
  try {
    fmt::Counters counters;
    if (bytes.size() < fmt::kCountersSize || !fmt::ParseCounters(bytes.data(), counters)) {
      throw Damage{"not an event log (no counter lines)"};
    }
    if (!fmt::CountersFitFile(counters, bytes.size())) {
      throw Damage{"damaged event log (the counters do not fit the file)"};
    }
    if (std::memcmp(bytes.data() + fmt::kCountersSize, fmt::kHeader, fmt::kHeaderSize) != 0) {
      throw Damage{"damaged event log (header)"};
    }
    if (std::memcmp(bytes.data() + fmt::FooterOffset(counters.capacity), fmt::kFooter,
                    fmt::kFooterSize) != 0) {
      throw Damage{"damaged event log (footer)"};
    }
    // Oldest first: before the ring is full rows 1 to used; afterwards the
    // rows after the latest, then rows 1 to the latest.
    std::vector<std::uint32_t> order;
    if (counters.used == counters.capacity && counters.used != 0) {
      for (std::uint32_t r = counters.latest + 1; r <= counters.capacity; ++r) order.push_back(r);
      for (std::uint32_t r = 1; r <= counters.latest; ++r) order.push_back(r);
    } else {
      for (std::uint32_t r = 1; r <= counters.used; ++r) order.push_back(r);
    }
    std::vector<bool> holds(counters.capacity + 1, false);
    for (std::uint32_t r : order) holds[r] = true;
    for (std::uint32_t r = 1; r <= counters.capacity; ++r) {
      CheckRow(bytes.data() + fmt::RowOffset(r), r, holds[r]);
    }

    std::string out;
    for (std::uint32_t r : order) {
      const char* row = bytes.data() + fmt::RowOffset(r);
      const std::string time = CellText(row, fmt::kTimeCell);
      const std::string priority = CellText(row, fmt::kPriorityCell);
      const std::string module = CellText(row, fmt::kModuleCell);
      const std::string line = CellText(row, fmt::kLineCell);
      const std::string description = CellText(row, fmt::kDescriptionCell);
      if (json) {
        out += "{\"time\":";
        AppendJsonString(out, time);
        out += ",\"priority\":" + priority + ",\"module\":";
        AppendJsonString(out, module);
        out += ",\"line\":" + line + ",\"description\":";
        AppendJsonString(out, description);
        out += "}\n";
      } else {
        AppendPlain(out, time);
        out += '\t' + priority + '\t';
        AppendPlain(out, module);
        out += '\t' + line + '\t';
        AppendPlain(out, description);
        out += '\n';
      }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "tl-eventlog: cannot write the output\n");
      return 1;
    }
  } catch (const Damage& damage) {
    std::fprintf(stderr, "tl-eventlog: %s: %s\n", path, damage.what.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: tl-eventlog [--json] FILE\n");
      return 0;
    } else if (path == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0')) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: tl-eventlog [--json] FILE\n");
      return 2;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: tl-eventlog [--json] FILE\n");
    return 2;
  }
  return Run(path, json);
}
