// SPDX-License-Identifier: MIT
// How the Linux settings store finds a key among the key lines of its files:
// names that share their first parts, keys that only have keys below them,
// the same key in several sections and files, names that differ in case
// beyond ASCII, and more keys than the index first has room for. Files read
// for one open are searched line by line; files kept for later opens through
// their index: the same lookups run both ways.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
#include "ThreadLocale.h"
#include "osdep/OSException.h"
#include "osdep/RegKey.h"

namespace tl::kestrel::osdep {
namespace {

using testsupport::kHeader5;
using testsupport::RegistryStoreTest;
using testsupport::ThreadLocale;
using testsupport::Wide;

class RegistryIndexTest : public RegistryStoreTest {
 protected:
  RegistryIndexTest() {
    const std::string base = "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\";
    WriteMachineFile(
        "a.reg", std::string(kHeader5) + base + "Product 1\\Settings]\r\n" + "\"N\"=dword:1\r\n" +
                     base + "Product 10\\Settings]\r\n" + "\"N\"=dword:a\r\n" +
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tessaline\\Product 1\\Settings]\r\n" +
                     "\"M\"=dword:3\r\n" + base + "Product 1]\r\n" + "\"Top\"=dword:5\r\n" + base +
                     "Deep\\A\\B\\C]\r\n" + "\"D\"=dword:7\r\n" + base +
                     "Product 1\\Settings]\r\n" + "\"N\"=dword:b\r\n");
    WriteMachineFile("b.reg",
                     std::string(kHeader5) +
                         "[HKEY_LOCAL_MACHINE\\software\\TESSALINE\\product 1\\settings]\r\n" +
                         "\"N\"=dword:c\r\n" +
                         "[HKEY_CLASSES_ROOT\\Software\\Tessaline\\Classes Only]\r\n" +
                         "\"C\"=dword:1\r\n" + base + "\u00C4rger\\Stra\u00DFe]\r\n" +
                         "\"S\"=dword:2\r\n" + base + "\u017Fort]\r\n" + "\"L\"=dword:3\r\n");
    // Enough keys that the index grows several times while it is built.
    std::string many = kHeader5;
    for (int i = 0; i < 3000; ++i)
      many +=
          base + "Many\\K" + std::to_string(i) + "]\r\n\"I\"=dword:" + std::to_string(i) + "\r\n";
    WriteMachineFile("c.reg", many);
  }
};

// The value `name` of the key, or -1 when the key does not exist (error 2).
long long Read(const std::string& subKey, const std::string& name) {
  try {
    RegKey key(LocalMachine, Wide(subKey), true, false, nullptr, nullptr);
    std::uint32_t value = 0xFFFFFFFF;
    TryQueryDWORD(key, Wide(name), value);
    return value;
  } catch (const WinError& error) {
    EXPECT_EQ(2, error.GetOSErrorCode());
    return -1;
  }
}

TEST_F(RegistryIndexTest, FindsEachKeyByItsWholeName) {
  ThreadLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  constexpr long long kNoValue = 0xFFFFFFFF;
  struct Row {
    const char* subKey;
    const char* name;
    long long expected;  // -1: no such key
  } rows[] = {
      {"Product 1\\Settings", "N", 0xc},  // the later file wins
      {"Product 1\\Settings", "M", 3},    // a section written in other case
      {"PRODUCT 1\\settings", "M", 3},
      {"Product 1\\Settings\\", "N", 0xc},
      {"Product 10\\Settings", "N", 0xa},
      {"Product 10\\Settings", "M", kNoValue},
      {"Product 1", "Top", 5},
      {"Product", "Top", -1},
      {"Product 1\\Sett", "N", -1},
      {"Product 10\\Settings\\X", "N", -1},
      {"Deep", "D", kNoValue},  // keys with keys below them exist
      {"Deep\\A\\B", "D", kNoValue},
      {"deep\\a\\b\\c", "D", 7},
      {"Deep\\A\\C", "D", -1},
      {"Classes Only", "C", -1},  // a key of another root
      {"\u00E4rger", "S", kNoValue},
      {"\u00E4RGER\\STRASSE", "S", -1},  // folding is one character to one
      {"\u00E4RGER\\STRA\u00DFE", "S", 2},
      {"\u00C4rg", "S", -1},
      {"SORT", "L", 3},  // long s folds to S: names of other lengths in bytes
      {"\u017FORT", "L", 3},
      {"SOR", "L", -1},
      {"Many", "I", kNoValue},
      {"Many\\K0", "I", 0},
      {"Many\\k1234", "I", 0x1234},  // dword: is hex
      {"Many\\K2999", "I", 0x2999},
      {"Many\\K3000", "I", -1},
  };
  // Just written, the files are read again for every open: each lookup goes
  // through the key lines. Once settled they are kept: the first open after
  // that reads them again, the later ones use the index.
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled files" : "fresh files");
    std::optional<testsupport::SettledStoreClock> clock;
    if (settled) clock.emplace();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.subKey);
      EXPECT_EQ(row.expected, Read(row.subKey, row.name));
    }
  }
}

// The index is shared by every thread: a name folds the same whatever the
// locale of the thread that built the index or of the one that looks it up
// (the C locale upper-cases no character beyond ASCII, C.UTF-8 does).
TEST_F(RegistryIndexTest, FindsKeysWhateverTheThreadLocales) {
  const testsupport::SettledStoreClock settled;
  const auto inThread = [](const char* locale, auto&& run) {
    std::thread([&] {
      ThreadLocale switched(locale);
      ASSERT_TRUE(switched.ok());
      run();
    }).join();
  };
  // Read after settling, then indexed by the second open.
  inThread("C", [] {
    EXPECT_EQ(5, Read("Product 1", "Top"));
    EXPECT_EQ(5, Read("Product 1", "Top"));
  });
  inThread("C.UTF-8", [] {
    EXPECT_EQ(3, Read("SORT", "L"));
    EXPECT_EQ(3, Read("\u017Fort", "L"));
    EXPECT_EQ(2, Read("\u00E4RGER\\STRA\u00DFE", "S"));
  });
  inThread("C", [] { EXPECT_EQ(3, Read("sort", "L")); });
}

// Deletion lines apply as the registry editor imports the files, one after
// another in name order: a deleted key takes the keys below it and its
// values with it, a deleted value is gone until a later line sets it again,
// and a key that only has keys below it stays when they are deleted. Files
// read for one open and files kept through the index agree.
TEST_F(RegistryStoreTest, DeletionsUndoWhatEarlierLinesAndFilesSet) {
  const std::string del = "HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Del\\";
  WriteMachineFile("a.reg", std::string(kHeader5) + "[" + del + "Gone]\r\n\"G\"=dword:1\r\n" + "[" +
                                del + "Gone\\Below]\r\n\"B\"=dword:2\r\n" + "[" + del +
                                "Kept]\r\n\"K\"=dword:3\r\n\"V\"=dword:4\r\n\"W\"=dword:5\r\n" +
                                "[" + del + "Again]\r\n\"Old\"=dword:6\r\n" + "[-" + del +
                                "Again]\r\n" + "[" + del + "Again]\r\n\"New\"=dword:7\r\n" + "[" +
                                del + "Only\\Child]\r\n\"C\"=dword:9\r\n");
  WriteMachineFile("b.reg", std::string(kHeader5) + "[-" + del +
                                "GONE]\r\n\"Ignored\"=dword:1\r\n" + "[" + del +
                                "kept]\r\n\"v\"=-\r\n" + "[-" + del + "Kept\\NotThere]\r\n" + "[-" +
                                del + "Only\\Child]\r\n");
  WriteMachineFile(
      "c.reg", std::string(kHeader5) + "[" + del + "Kept]\r\n\"W\"=-\r\n\"W\"=dword:8\r\n@=-\r\n");
  constexpr long long kNoValue = 0xFFFFFFFF;
  struct Row {
    const char* subKey;
    const char* name;
    long long expected;  // -1: no such key
  } rows[] = {
      {"Del\\Gone", "G", -1},           {"Del\\Gone\\Below", "B", -1},
      {"Del", "G", kNoValue},           {"Del\\Kept", "K", 3},
      {"Del\\Kept", "V", kNoValue},     {"Del\\Kept", "W", 8},
      {"Del\\Again", "Old", kNoValue},  {"Del\\Again", "New", 7},
      {"Del\\Only", "C", kNoValue},     {"Del\\Only\\Child", "C", -1},
      {"Del\\Kept\\NotThere", "X", -1},
  };
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled files" : "fresh files");
    std::optional<testsupport::SettledStoreClock> clock;
    if (settled) {
      clock.emplace();
      Read("Del", "G");  // read again once settled; the next opens use what it kept
    }
    for (const Row& row : rows) {
      SCOPED_TRACE(row.subKey);
      SCOPED_TRACE(row.name);
      EXPECT_EQ(row.expected, Read(row.subKey, row.name));
    }
  }
}

}  // namespace
}  // namespace tl::kestrel::osdep

#endif  // _WIN32
