// SPDX-License-Identifier: MIT
// tl-eventlog: prints the entries of an internal event log file, oldest first,
// one a line. Usage: tl-eventlog [--json] [--strict] FILE
//
// Plain output: time, priority, module, line and description, separated by
// tabs; a backslash, tab, line feed or carriage return inside a text is
// written as \\, \t, \n or \r. With --json each line is one JSON object.
// Damaged parts of the file (the counters, the header, the footer, rows by
// their numbers) are reported on standard error, every entry of a good row
// is still printed, and the exit status is 1. With --strict a damaged file
// is refused whole: a message and status 1, nothing printed. A file that
// cannot be read, a symbolic link, or anything but a regular file (a FIFO, a
// device, a folder, refused without blocking) gives a message and status 1;
// bad usage gives status 2.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "osdep/BinaryFile.h"
#include "osdep/OSException.h"
#include "osdep/internal/EventLogFormat.h"
#include "tools/tl-eventlog/LogReader.h"

namespace fmt = tl::kestrel::osdep::eventlog;
using tl::kestrel::osdep::BinaryFile;

namespace {

constexpr char kUsage[] = "usage: tl-eventlog [--json] [--strict] FILE\n";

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
    } else if (code == ELOOP) {
      std::fprintf(stderr, "tl-eventlog: %s: is a symbolic link\n", path);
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
  if (file.ReadFullyAt(bytes.data(), bytes.size(), 0) != size) {
    std::fprintf(stderr, "tl-eventlog: %s: cannot read\n", path);
    return false;
  }
  return true;
}

int Run(const char* path, const tl::tools::eventlog::ReadOptions& options) {
  std::vector<char> bytes;
  if (!ReadWhole(path, bytes)) return 1;
  const tl::tools::eventlog::ReadResult result =
      tl::tools::eventlog::ReadLog(bytes.data(), bytes.size(), options);
  std::fwrite(result.out.data(), 1, result.out.size(), stdout);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tl-eventlog: cannot write the output\n");
    return 1;
  }
  for (const std::string& what : result.damage)
    std::fprintf(stderr, "tl-eventlog: %s: %s\n", path, what.c_str());
  return result.damage.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  tl::tools::eventlog::ReadOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(argv[i], "--strict") == 0) {
      options.strict = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    } else if (path == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0')) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  return Run(path, options);
}
