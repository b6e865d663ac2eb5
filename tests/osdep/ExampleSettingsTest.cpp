// SPDX-License-Identifier: MIT
// The example settings file shipped in examples/ is read through RegKey the
// way the release assertions read it.
#include <gtest/gtest.h>

#include <string>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
#include "osdep/RegKey.h"

#ifndef TL_EXAMPLES_DIR
#error "the build gives the examples folder"
#endif

namespace tl::kestrel::osdep {
namespace {

using testsupport::RegistryStoreTest;
using testsupport::Wide;

class ExampleSettingsTest : public RegistryStoreTest {};

TEST_F(ExampleSettingsTest, KestrelSharedExampleTurnsOnTheEventLog) {
  const std::string example =
      testsupport::ReadBytes(std::string(TL_EXAMPLES_DIR) + "/kestrel-shared.reg");
  ASSERT_FALSE(example.empty());
  WriteMachineFile("kestrel-shared.reg", example);

  std::uint32_t mode = 0;
  std::uint32_t rows = 1000;
  RegKey key(LocalMachine, Wide("Common\\Kestrel Shared"), true, false, nullptr, nullptr);
  TryQueryDWORD(key, Wide("ShowReleaseAsserts"), mode);
  TryQueryDWORD(key, Wide("ReleaseAssertLogFileSize"), rows);
  EXPECT_EQ(2u, mode);
  EXPECT_EQ(500u, rows);
}

}  // namespace
}  // namespace tl::kestrel::osdep
