// SPDX-License-Identifier: MIT
// tl_eventlog_writer PATH ROWS COUNT TAG [PAUSE]: opens the event log at PATH
// wanting ROWS rows and writes COUNT entries whose descriptions are TAG-0,
// TAG-1, ... After each entry has been written it prints its number and a
// line feed to standard output, so that a test that kills this process knows
// which writes had returned. With PAUSE it then waits PAUSE microseconds
// before the next entry, so that the entries last long enough for a kill to
// fall among them on a busy machine. Exit status 0, or 3 when the log did not
// open, 4 when an entry could not be written, 2 for bad usage.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "osdep/AbsTime.h"
#include "osdep/EventLog.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: tl_eventlog_writer PATH ROWS COUNT TAG [PAUSE]\n");
    return 2;
  }
  const auto rows = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const long count = std::strtol(argv[3], nullptr, 10);
  const std::string tag = argv[4];
  const long pause = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;
  tl::kestrel::osdep::EventLog log(tl::kestrel::DLLWString(argv[1]), rows, 0);
  if (!log.IsOpen()) return 3;
  for (long i = 0; i < count; ++i) {
    const std::string description = tag + "-" + std::to_string(i);
    if (!log.WriteEntry(tl::kestrel::osdep::InvalidAbsTime, 1000, "writer.cpp",
                        static_cast<std::int32_t>(i), description.c_str())) {
      return 4;
    }
    const std::string done = std::to_string(i) + "\n";
    if (::write(STDOUT_FILENO, done.data(), done.size()) != static_cast<ssize_t>(done.size()))
      return 4;
    if (pause > 0) {
      const timespec wait{pause / 1000000, (pause % 1000000) * 1000};
      ::nanosleep(&wait, nullptr);
    }
  }
  return 0;
}
