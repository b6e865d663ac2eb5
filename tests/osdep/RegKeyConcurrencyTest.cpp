// Keys opened from several threads while the settings file is replaced: the
// store's shared cache of parsed folders must hand every reader one whole
// state of the file; and kept files, whose key index the first lookup
// builds, read from several threads at once. Linux settings store only.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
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
  sleep(3);  // settled files are kept for later opens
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

}  // namespace
}  // namespace tl::kestrel::osdep
#endif  // _WIN32
