// SPDX-License-Identifier: MIT
#pragma once

// The reading half of tl-eventlog, apart from its files and streams so that
// the fuzz target drives it too: the entries of a log file's bytes, oldest
// first, and what in them is damaged.

#include <cstddef>
#include <string>
#include <vector>

namespace tl::tools::eventlog {

struct ReadOptions {
  bool json = false;    // one JSON object a line, else tab-separated text
  bool strict = false;  // the first damage refuses the whole file
};

struct ReadResult {
  std::string out;                  // the entries, one a line
  std::vector<std::string> damage;  // what is damaged, one message each
};

// Reads a log file's bytes. Every entry in a good row is printed, and each
// damaged part (the counters, the header, the footer, a row by its number)
// is reported; with `strict` the first damage found stops the reading, and
// nothing is printed then. When the counters are damaged the rows are read
// at their fixed places in the bytes there are, the gold row taken as the
// newest.
ReadResult ReadLog(const char* bytes, std::size_t size, const ReadOptions& options);

}  // namespace tl::tools::eventlog
