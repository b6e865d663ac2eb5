// SPDX-License-Identifier: MIT
// Keys opened from several threads while the settings file is replaced: the
// store's shared cache of parsed folders must hand every reader one whole
// state of the file; and kept files, whose key index the first lookup
// builds, read from several threads at once. Linux settings store only.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
#include "osdep/OSException.h"
#include "osdep/RegKey.h"

namespace tl::kestrel::osdep {
namespace {

using testsupport::Wide;

std::string Settings(int mode) {
  return std::string(testsupport::kHeader5) +
         "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n"
         "\"ShowReleaseAsserts\"=dword:" +
         std::to_string(mode) + "\r\n";
}

class RegKeyConcurrencyTest : public testsupport::RegistryStoreTest {};

TEST_F(RegKeyConcurrencyTest, ReadersSeeWholeStatesWhileTheFileIsReplaced) {
  WriteMachineFile("settings.reg", Settings(1));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      const DLLWString subKey = Wide("Common\\Kestrel Shared");
      const DLLWString name = Wide("ShowReleaseAsserts");
      while (!done.load() || reads.load() < 400) {
        std::uint32_t mode = 0;
        try {
          RegKey key(LocalMachine, subKey, true, false, nullptr, nullptr);
          TryQueryDWORD(key, name, mode);
        } catch (...) {
          mode = 0;
        }
        if (mode != 1 && mode != 2) wrong.fetch_add(1);
        reads.fetch_add(1);
      }
    });
  }
  const std::string next = MachineFolder() + "/.next";
  for (int round = 0; round < 200; ++round) {
    testsupport::WriteBytes(next, Settings(1 + round % 2));
    ASSERT_EQ(0, rename(next.c_str(), (MachineFolder() + "/settings.reg").c_str()));
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_GE(reads.load(), 400);
}

TEST_F(RegKeyConcurrencyTest, ReadersShareTheIndexOfKeptFiles) {
  std::string text = testsupport::kHeader5;
  constexpr int kKeys = 50;
  for (int i = 0; i < kKeys; ++i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", i);
    text += "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\K" + std::to_string(i) +
            "]\r\n\"V\"=dword:" + hex + "\r\n";
  }
  WriteMachineFile("keys.reg", text);
  const testsupport::SettledStoreClock settled;  // settled files are kept for later opens
  auto read = [](int i) {
    std::uint32_t value = 0xFFFFFFFF;
    try {
      RegKey key(LocalMachine, Wide("K" + std::to_string(i)), true, false, nullptr, nullptr);
      TryQueryDWORD(key, Wide("V"), value);
    } catch (...) {
    }
    return value;
  };
  ASSERT_EQ(0u, read(0));  // reads the files and keeps them, unindexed
  // All readers start together, so their first lookups race to build the
  // index.
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 4) std::this_thread::yield();
      for (int n = 0; n < kKeys; ++n) {
        const int i = (n + t * 13) % kKeys;
        if (read(i) != static_cast<std::uint32_t>(i)) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, wrong.load());
}

// Two processes create 200 keys each in one folder at the same time: each
// creation reads the created-keys file, adds its key and renames the new
// file into place, so without the folder's lock one process's rename would
// drop the keys the other had added meanwhile.
TEST_F(RegKeyConcurrencyTest, TwoProcessesCreatingKeysKeepEveryKey) {
  constexpr int kProcesses = 2;
  constexpr int kKeys = 200;
  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(3);  // waits until the parent closes its end
      int failed = 0;
      for (int i = 0; i < kKeys; ++i) {
        try {
          RegKey key(CurrentUser, Wide("Made\\P" + std::to_string(p) + "\\K" + std::to_string(i)),
                     true, true, nullptr, nullptr);
        } catch (...) {
          ++failed;
        }
      }
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // both children start at once
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  int missing = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kKeys; ++i) {
      try {
        RegKey key(CurrentUser, Wide("Made\\P" + std::to_string(p) + "\\K" + std::to_string(i)),
                   true, false, nullptr, nullptr);
      } catch (const WinError&) {
        ++missing;
      }
    }
  }
  EXPECT_EQ(0, missing) << "of " << kProcesses * kKeys << " keys";
  // Each key was written once.
  const std::string text = testsupport::ReadBytes(UserFolder() + "/created-keys.reg");
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n["); at != std::string::npos;
       at = text.find("\r\n[", at + 1))
    ++lines;
  EXPECT_EQ(static_cast<std::size_t>(kProcesses * kKeys), lines);
}

}  // namespace
}  // namespace tl::kestrel::osdep
#endif  // _WIN32
