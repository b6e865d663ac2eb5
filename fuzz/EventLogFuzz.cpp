// SPDX-License-Identifier: MIT
// Feeds arbitrary file contents to the EventLog constructor and one
// WriteEntry. Input: one byte choosing the wanted row count (0 to 15), then
// the file's bytes. Afterwards an open log must be exactly the size its
// capacity implies: nothing may be written outside the layout. A damaged
// input is kept beside the log as a damaged copy; those go after each run.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "osdep/AbsTime.h"
#include "osdep/EventLog.h"

using tl::kestrel::DLLWString;
using tl::kestrel::osdep::AbsTime;
using tl::kestrel::osdep::EventLog;

namespace {

// The scratch folder and its one file, removed when the fuzzer exits.
char g_folder[] = "/tmp/tl-eventlog-fuzz-XXXXXX";
char g_file[sizeof g_folder + 16];

// Removes every file in the scratch folder but the log.
void RemoveCopies() {
  DIR* listing = ::opendir(g_folder);
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "log.html")
      ::unlink((std::string(g_folder) + "/" + name).c_str());
  }
  ::closedir(listing);
}

void RemoveScratch() {
  RemoveCopies();
  ::unlink(g_file);
  ::rmdir(g_folder);
}

const std::string& ScratchPath() {
  static const std::string path = [] {
    if (::mkdtemp(g_folder) == nullptr) std::abort();
    std::snprintf(g_file, sizeof g_file, "%s/log.html", g_folder);
    std::atexit(&RemoveScratch);
    return std::string(g_file);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t rows = data[0] % 16;
  const std::string& path = ScratchPath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::size_t left = size - 1;
  const std::uint8_t* p = data + 1;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) std::abort();
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);

  {
    EventLog log(DLLWString(path.c_str()), rows, 0);
    const bool open = log.IsOpen();
    const bool written = log.WriteEntry(AbsTime::FromParts(3'800'000'000LL, 0), 1000, "fuzz.cpp",
                                        42, "fuzzed entry");
    if (open != written) std::abort();  // an open, well-formed log takes the entry
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) std::abort();
  if (static_cast<std::uint64_t>(st.st_size) != 643u + 685u * rows) std::abort();
  RemoveCopies();
  return 0;
}
