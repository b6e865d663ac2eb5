// Keys opened from several threads while the settings file is replaced: the
// store's shared cache of parsed folders must hand every reader one whole
// state of the file. Linux settings store only.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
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

}  // namespace
}  // namespace tl::kestrel::osdep
#endif  // _WIN32
