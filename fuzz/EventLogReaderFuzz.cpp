// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, most usefully logs with damaged rows, to
// tl-eventlog's reader, plain and JSON, strict and not. The reader must stay
// inside the bytes, and its two modes must agree: strict refuses exactly the
// files in which the other mode finds damage, and prints nothing then; on a
// file without damage both print the same entries, at most one a row.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "osdep/internal/EventLogFormat.h"
#include "tools/tl-eventlog/LogReader.h"

namespace reader = tl::tools::eventlog;
namespace fmt = tl::kestrel::osdep::eventlog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The tool refuses anything longer than the largest log before reading.
  if (size > fmt::FileSize(fmt::kMaxRows)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  for (bool json : {false, true}) {
    reader::ReadOptions lenient;
    lenient.json = json;
    reader::ReadOptions strict = lenient;
    strict.strict = true;
    const reader::ReadResult read = reader::ReadLog(bytes, size, lenient);
    const reader::ReadResult refused = reader::ReadLog(bytes, size, strict);
    if (read.damage.empty() != refused.damage.empty()) std::abort();
    if (refused.damage.size() > 1) std::abort();  // strict stops at the first
    if (!refused.damage.empty() && !refused.out.empty()) std::abort();
    if (read.damage.empty() && read.out != refused.out) std::abort();
    std::size_t lines = 0;
    for (char c : read.out) lines += c == '\n';
    const std::size_t rows =
        size > fmt::kFirstRowOffset ? (size - fmt::kFirstRowOffset) / fmt::kRowSize : 0;
    if (lines > rows) std::abort();
    if (!read.out.empty() && read.out.back() != '\n') std::abort();
  }
  return 0;
}
