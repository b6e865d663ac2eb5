// SPDX-License-Identifier: MIT
// tl-regcheck: checks settings-store files the way the Linux settings store
// reads them, and names the first fault of a file it would refuse.
// Usage: tl-regcheck [--user] FILE...
//
// Prints "FILE: fine" for a file the store accepts and "FILE:LINE: REASON"
// for one it refuses (every setting of that file's folder then reads as
// missing). An 8-bit file that is not UTF-8 is read, as the store reads it,
// in the ANSI code page: Windows-1252 here (the store uses the code page
// that the machine folder sets, if any), and said so. Files are checked for the machine folder
// (/etc/tessaline/), or with --user for the user's folder, whose files may name HKEY_CURRENT_USER
// keys only. Exit status 0 when every file is fine, 1 when one is refused or
// cannot be read, 2 for bad usage.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "osdep/posix/RegistryStore.h"

namespace store = tl::kestrel::platform::store;

namespace {

class CheckOnly : public store::ParseSink {
 public:
  bool OnKey(store::RootId, std::string_view) override { return false; }
  void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  unsigned roots = store::kMachineRoots;
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--user") == 0) {
    roots = store::kUserRoots;
    ++first;
  }
  if (first == argc || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: tl-regcheck [--user] FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    std::vector<unsigned char> bytes;
    if (const int failed = store::ReadStoreFile(argv[i], bytes)) {
      std::printf("%s: cannot be read: %s\n", argv[i],
                  failed == -1 ? "not a regular file" : std::strerror(failed));
      status = 1;
      continue;
    }
    CheckOnly sink;
    store::ParseError error{1, nullptr};
    std::string storage;
    std::string_view text;
    bool ansi = false;
    error.reason = store::DecodeStoreFile(bytes.data(), bytes.size(), store::kDefaultAnsiCodePage,
                                          storage, text, ansi);
    if (error.reason == nullptr &&
        store::ParseRegistryText(text, ansi, store::kDefaultAnsiCodePage, roots, sink, &error)) {
      if (ansi)
        std::printf(
            "%s: fine, read in the ANSI code page as it is not UTF-8: Windows-1252, unless a "
            "UTF-8, ASCII or UTF-16 file of the machine folder sets \"ACP\" under "
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n",
            argv[i]);
      else
        std::printf("%s: fine\n", argv[i]);
    } else {
      std::printf("%s:%zu: %s\n", argv[i], error.line, error.reason);
      status = 1;
    }
  }
  return status;
}
