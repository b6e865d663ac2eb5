// SPDX-License-Identifier: MIT
#include "osdep/RegKey.h"

// The header alone names what RegKey throws.
namespace regkey_header {
using tl::kestrel::exception::InvalidArgument;
using tl::kestrel::exception::InvalidOperation;
using tl::kestrel::osdep::WinError;
}  // namespace regkey_header

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
#include "ThreadLocale.h"
#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"

namespace tl::kestrel::osdep {
namespace {

using exception::InvalidOperation;
using testsupport::ExpectThrownAt;
using testsupport::kHeader5;
using testsupport::Narrow;
using testsupport::RegistryStoreTest;
using testsupport::ScopedEnvironment;
using testsupport::TempFolder;
using testsupport::Wide;

constexpr const char* kFile = "osdep\\RegKey";

const char kSettings[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; release assertions\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n"
    "\"ShowReleaseAsserts\"=dword:00000002\r\n"
    "\"ReleaseAssertLogFileSize\"=dword:000001f4\r\n"
    "\"Short\"=dword:7\r\n"
    "\"AllOnes\"=dword:ffffffff\r\n"
    "\"Text\"=\"a\\\\b \\\"quoted\\\"\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "@=\"default\"\r\n"
    "\"Expand\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
    "\"NoTerminator\"=hex(1):41,00,42,00\r\n"
    "\"InnerNul\"=hex(1):41,00,00,00,42,00,00,00\r\n"
    "\"Dword4\"=hex(4):01,02,03,04\r\n"
    "\"ShortDword\"=hex(4):01,02\r\n"
    "\"BigEndian\"=hex(5):00,00,00,01\r\n"
    "\"Binary\"=hex:01,02,03,04\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Continued\"=hex(2):41,00,\\\r\n"
    "  42,00,\\\r\n"
    "  00,00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Installer]\r\n"
    "\"TLPUBAPPDATADIR\"=\"/srv/tessaline\"\r\n";

class RegKeyTest : public RegistryStoreTest {
 protected:
  RegKeyTest() { WriteMachineFile("settings.reg", kSettings); }
};

RegKey OpenShared() {
  return RegKey(LocalMachine, Wide("Common\\Kestrel Shared"), true, false, nullptr, nullptr);
}

TEST_F(RegKeyTest, ReadsNumbersAndTexts) {
  RegKey key(LocalMachine, Wide("Common\\Kestrel Shared"), true, false, nullptr, nullptr);
  struct NumberRow {
    const char* name;
    std::uint32_t expected;
  } numbers[] = {
      {"ShowReleaseAsserts", 2}, {"ReleaseAssertLogFileSize", 500}, {"Short", 7},
      {"Dword4", 0x04030201},    {"showreleaseasserts", 2},  // names ignore case
      {"AllOnes", 0xFFFFFFFF},
  };
  for (const NumberRow& row : numbers) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, key.QueryDWORD(Wide(row.name)));
  }
  struct TextRow {
    const char* name;
    const char* expected;
  } texts[] = {
      {"Text", "a\\b \"quoted\""}, {"Empty", ""},     {"", "default"},
      {"Expand", "%PATH%"},  // not expanded
      {"NoTerminator", "AB"},      {"InnerNul", "A"}, {"Continued", "AB"},
      {"TEXT", "a\\b \"quoted\""},
  };
  for (const TextRow& row : texts) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, Narrow(key.QueryString(Wide(row.name))));
  }
}

TEST_F(RegKeyTest, KeyPathIsBasePathThenSubKey) {
  WriteMachineFile("other.reg", std::string(kHeader5) +
                                    "[HKEY_LOCAL_MACHINE\\Elsewhere\\Sub]\r\n\"N\"=dword:9\r\n");
  WriteUserFile("intl.reg", std::string(kHeader5) +
                                "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
                                "\"sShortDate\"=\"dd.MM.yyyy\"\r\n\"sDecimal\"=\",\"\r\n");
  {
    RegKey key(LocalMachine, Wide("Elsewhere\\Sub"), true, false, TL_W(""), nullptr);
    EXPECT_EQ(9u, key.QueryDWORD(Wide("N")));
  }
  {
    RegKey key(LocalMachine, Wide("Sub"), true, false, TL_W("Elsewhere\\"), nullptr);
    EXPECT_EQ(9u, key.QueryDWORD(Wide("N")));
  }
  {
    RegKey key(CurrentUser, Wide("International"), true, false, TL_W("Control Panel\\"), nullptr);
    EXPECT_EQ("dd.MM.yyyy", Narrow(key.QueryString(Wide("sShortDate"))));
    EXPECT_EQ(",", Narrow(key.QueryString(Wide("sDecimal"))));
  }
  // Parents of a listed key exist; the root itself always does.
  RegKey parent(LocalMachine, Wide("Common"), true, false, nullptr, nullptr);
  RegKey root(LocalMachine, Wide(""), true, false, TL_W(""), nullptr);
  RegKey caseless(LocalMachine, Wide("COMMON\\kestrel shared"), true, false,
                  TL_W("software\\TESSALINE\\"), nullptr);
  EXPECT_EQ(2u, caseless.QueryDWORD(Wide("ShowReleaseAsserts")));
  // The user's keys are not the machine's.
  ExpectThrownAt<WinError>(
      [] { RegKey(CurrentUser, Wide("Common\\Kestrel Shared"), true, false, nullptr, nullptr); },
      kFile, 116);
}

TEST_F(RegKeyTest, MissingKeysAndValuesAreError2) {
  const WinError key = ExpectThrownAt<WinError>(
      [] { RegKey(LocalMachine, Wide("Common\\Nothing"), true, false, nullptr, nullptr); }, kFile,
      116);
  EXPECT_EQ(2, key.GetOSErrorCode());
  EXPECT_EQ(7, key.GetErrorCode());
  testsupport::ExpectSystemText("The system cannot find the file specified", key.what());
  // A prefix of a key name is not its parent.
  ExpectThrownAt<WinError>(
      [] { RegKey(LocalMachine, Wide("Common\\Kestrel"), true, false, nullptr, nullptr); }, kFile,
      116);

  RegKey shared = OpenShared();
  EXPECT_EQ(2, ExpectThrownAt<WinError>([&] { shared.QueryString(Wide("Nope")); }, kFile, 226)
                   .GetOSErrorCode());
  EXPECT_EQ(2, ExpectThrownAt<WinError>([&] { shared.QueryDWORD(Wide("Nope")); }, kFile, 253)
                   .GetOSErrorCode());
  std::uint32_t value = 77;
  TryQueryDWORD(shared, Wide("Nope"), value);
  EXPECT_EQ(77u, value);
  TryQueryDWORD(shared, Wide("ShowReleaseAsserts"), value);
  EXPECT_EQ(2u, value);
  // A signed integer is filled the same way.
  std::int32_t signedValue = -1;
  TryQueryDWORD(shared, Wide("Nope"), signedValue);
  EXPECT_EQ(-1, signedValue);
  TryQueryDWORD(shared, Wide("ShowReleaseAsserts"), signedValue);
  EXPECT_EQ(2, signedValue);
  TryQueryDWORD(shared, Wide("AllOnes"), signedValue);
  EXPECT_EQ(-1, signedValue);
}

TEST_F(RegKeyTest, WrongTypesAreInvalidOperation) {
  RegKey shared = OpenShared();
  for (const char* name : {"Text", "BigEndian", "Binary", "Qword", "ShortDword", "Expand"}) {
    SCOPED_TRACE(name);
    ExpectThrownAt<InvalidOperation>([&] { shared.QueryDWORD(Wide(name)); }, kFile, 265);
    std::uint32_t value = 5;
    TryQueryDWORD(shared, Wide(name), value);
    EXPECT_EQ(5u, value);
    std::int32_t signedValue = -5;
    TryQueryDWORD(shared, Wide(name), signedValue);
    EXPECT_EQ(-5, signedValue);
  }
  for (const char* name : {"ShowReleaseAsserts", "Binary", "Qword"}) {
    SCOPED_TRACE(name);
    ExpectThrownAt<InvalidOperation>([&] { shared.QueryString(Wide(name)); }, kFile, 240);
  }
}

TEST_F(RegKeyTest, RemoteMachinesAreNotReached) {
  for (const WChar* machine : {TL_W("\\\\server"), TL_W("server")}) {
    const WinError error = ExpectThrownAt<WinError>(
        [&] {
          RegKey(LocalMachine, Wide("Common\\Kestrel Shared"), true, false, nullptr, machine);
        },
        kFile, 92);
#ifdef _WIN32
    // Windows: the number is the system's answer for a machine it cannot
    // reach (53, the network path was not found; Wine, whose look-up of its
    // own computer name reads the redirected HKEY_LOCAL_MACHINE, answers 2).
    EXPECT_NE(0, error.GetOSErrorCode());
#else
    EXPECT_EQ(53, error.GetOSErrorCode());
#endif
  }
  // An empty machine name is the local machine.
  RegKey local(LocalMachine, Wide("Common\\Kestrel Shared"), true, false, nullptr, TL_W(""));
  EXPECT_EQ(2u, local.QueryDWORD(Wide("ShowReleaseAsserts")));
}

TEST_F(RegKeyTest, RootOutsideTheFourIsRefused) {
  const WinError error = ExpectThrownAt<WinError>(
      [] { RegKey(static_cast<RegRoot>(4), Wide("Common"), true, false, nullptr, nullptr); }, kFile,
      116);
  EXPECT_EQ(6, error.GetOSErrorCode());
}

#ifndef _WIN32
// The settings-store files exist only on Linux: their order, encodings,
// header versions, malformed and unreadable files have no Windows
// counterpart, where the registry itself holds the keys.
TEST_F(RegKeyTest, LaterFilesAndLaterLinesWin) {
  WriteMachineFile("zz-override.reg",
                   std::string(kHeader5) +
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaline\\Common\\Kestrel Shared]\r\n"
                       "\"ShowReleaseAsserts\"=dword:1\r\n\"Added\"=\"x\"\r\n"
                       "\"Added\"=\"y\"\r\n");
  WriteMachineFile(".hidden.reg", "not even a registry file");
  WriteMachineFile("notes.txt", "not a store file");
  RegKey shared = OpenShared();
  EXPECT_EQ(1u, shared.QueryDWORD(Wide("ShowReleaseAsserts")));
  EXPECT_EQ(500u, shared.QueryDWORD(Wide("ReleaseAssertLogFileSize")));
  EXPECT_EQ("y", Narrow(shared.QueryString(Wide("Added"))));
}

// Key paths as the registry takes them: one trailing backslash is ignored, a
// leading one is a bad path name (161), two together an empty part that no
// key has (87), whether the key is opened or created; nothing is created.
TEST_F(RegKeyTest, BackslashesOutOfPlaceAreRefusedAsOnWindows) {
  struct Row {
    const char* path;  // below the root
    std::int32_t error;
  } rows[] = {
      {"Software\\Tessaline\\Common\\Kestrel Shared\\", 0},
      {"\\Software\\Tessaline\\Common\\Kestrel Shared", 161},
      {"\\", 161},
      {"Software\\Tessaline\\\\Common\\Kestrel Shared", 87},
      {"Software\\Tessaline\\Common\\Kestrel Shared\\\\", 87},
      {"Software\\Tessaline\\New\\\\Key", 87},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    for (const bool create : {false, true}) {
      try {
        RegKey key(LocalMachine, Wide(row.path), true, create, TL_W(""), nullptr);
        EXPECT_EQ(0, row.error);
      } catch (const WinError& error) {
        EXPECT_EQ(row.error, error.GetOSErrorCode());
        if (row.error == 161)
          testsupport::ExpectSystemText("The specified path is invalid", error.what());
      }
    }
  }
  DIR* folder = opendir(MachineFolder().c_str());
  ASSERT_NE(nullptr, folder);
  while (const dirent* entry = readdir(folder)) EXPECT_STRNE("created-keys.reg", entry->d_name);
  closedir(folder);
}

TEST_F(RegKeyTest, RootKeyHoldsValuesToo) {
  WriteMachineFile("root.reg",
                   std::string(kHeader5) + "[HKEY_LOCAL_MACHINE]\r\n\"AtRoot\"=dword:4\r\n");
  RegKey root(LocalMachine, Wide(""), true, false, TL_W(""), nullptr);
  EXPECT_EQ(4u, root.QueryDWORD(Wide("AtRoot")));
  EXPECT_EQ(2u, OpenShared().QueryDWORD(Wide("ShowReleaseAsserts")));
}

TEST_F(RegKeyTest, FileEncodingsAndVersions) {
  // UTF-16LE with a byte-order mark, holding a text and an expandable text.
  const std::string text = std::string(kHeader5) +
                           "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Wide]\r\n"
                           "\"Name\"=\"wide text\"\r\n"
                           "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  WriteMachineFile("wide.reg", utf16);
  // UTF-8 with a byte-order mark; REGEDIT4 keeps hex(2) texts as narrow bytes.
  WriteMachineFile("old.reg",
                   "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Old]\n"
                   "\"Expand\"=hex(2):25,59,25,00\n\"Plain\"=\"old\"\n");
  RegKey wide(LocalMachine, Wide("Wide"), true, false, nullptr, nullptr);
  EXPECT_EQ("wide text", Narrow(wide.QueryString(Wide("Name"))));
  EXPECT_EQ("%X%", Narrow(wide.QueryString(Wide("Expand"))));
  RegKey old(LocalMachine, Wide("Old"), true, false, nullptr, nullptr);
  EXPECT_EQ("%Y%", Narrow(old.QueryString(Wide("Expand"))));
  EXPECT_EQ("old", Narrow(old.QueryString(Wide("Plain"))));
}

// An 8-bit file that is not UTF-8 (as the registry editor writes REGEDIT4
// files) is read in the ANSI code page: Windows-1252 unless a Unicode file of
// the machine folder sets "ACP" where Windows keeps it; the user's folder
// follows the machine folder's. Texts and hex(2) bytes read alike.
TEST_F(RegKeyTest, FilesThatAreNotUtf8ReadInTheAnsiCodePage) {
  testsupport::ThreadLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  WriteMachineFile("ansi.reg",
                   "REGEDIT4\r\n; \xC8\r\n[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Ansi]\r\n"
                   "\"Name\"=\"\xC8\xEC\xFF\"\r\n\"Path\"=hex(2):ef,00\r\n");
  WriteUserFile(
      "ansi.reg",
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Tessaline\\Ansi]\r\n\"Name\"=\"\xC8\"\r\n");
  const std::string codePageKey =
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\r\n";
  const auto read = [](RegRoot root, const char* name) {
    RegKey key(root, Wide("Ansi"), true, false, nullptr, nullptr);
    return Narrow(key.QueryString(Wide(name)));
  };
  struct Step {
    const char* name;
    std::string nls;  // the file that may set ACP ("" for none)
    const char* machineName;
    const char* machinePath;
    const char* userName;
  } steps[] = {
      {"no ACP", "", "\u00C8\u00EC\u00FF", "\u00EF", "\u00C8"},
      {"ACP 1251", std::string(kHeader5) + codePageKey + "\"ACP\"=\"1251\"\r\n",
       "\u0418\u043C\u044F", "\u043F", "\u0418"},
      {"ACP deleted", std::string(kHeader5) + codePageKey + "\"ACP\"=\"1251\"\r\n\"ACP\"=-\r\n",
       "\u00C8\u00EC\u00FF", "\u00EF", "\u00C8"},
      {"ACP not a code page", std::string(kHeader5) + codePageKey + "\"ACP\"=\"12x\"\r\n",
       "\u00C8\u00EC\u00FF", "\u00EF", "\u00C8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.nls.empty()) WriteMachineFile("nls.reg", step.nls);
    EXPECT_EQ(step.machineName, read(LocalMachine, "Name"));
    EXPECT_EQ(step.machinePath, read(LocalMachine, "Path"));
    EXPECT_EQ(step.userName, read(CurrentUser, "Name"));
  }
}

TEST_F(RegKeyTest, MalformedFileIsRefusedWhole) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Bad]\r\n";
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"no header", key + "\"A\"=dword:1\r\n"},
      {"wrong header", "Windows Registry Editor Version 6.00\r\n" + key},
      {"empty file", ""},
      {"value before key", std::string(kHeader5) + "\"A\"=dword:1\r\n" + key},
      {"unknown escape", std::string(kHeader5) + key + "\"A\"=\"a\\n\"\r\n"},
      {"unterminated text", std::string(kHeader5) + key + "\"A\"=\"abc\r\n"},
      {"unterminated name", std::string(kHeader5) + key + "\"A=dword:1\r\n"},
      {"text after text", std::string(kHeader5) + key + "\"A\"=\"a\" b\r\n"},
      {"nine digits", std::string(kHeader5) + key + "\"A\"=dword:000000001\r\n"},
      {"dword without digits", std::string(kHeader5) + key + "\"A\"=dword:\r\n"},
      {"bad hex byte", std::string(kHeader5) + key + "\"A\"=hex:0g\r\n"},
      {"trailing comma", std::string(kHeader5) + key + "\"A\"=hex:01,\r\n"},
      {"continued at end", std::string(kHeader5) + key + "\"A\"=hex:01,\\\r\n"},
      {"continued into blank", std::string(kHeader5) + key + "\"A\"=hex:01,\\\r\n\r\n"},
      {"hex type unclosed", std::string(kHeader5) + key + "\"A\"=hex(2:00\r\n"},
      {"missing =", std::string(kHeader5) + key + "\"A\" dword:1\r\n"},
      {"no data", std::string(kHeader5) + key + "\"A\"=\r\n"},
      {"unknown data", std::string(kHeader5) + key + "\"A\"=qword:1\r\n"},
      {"text after a deleted value", std::string(kHeader5) + key + "\"A\"=-0\r\n"},
      {"deleted root", std::string(kHeader5) + "[-HKEY_LOCAL_MACHINE]\r\n"},
      {"unknown root", std::string(kHeader5) + "[HKEY_CURRENT_CONFIG\\Software]\r\n"},
      {"user root in machine folder", std::string(kHeader5) + "[HKEY_CURRENT_USER\\Software]\r\n"},
      {"empty key part", std::string(kHeader5) + "[HKEY_LOCAL_MACHINE\\Software\\\\X]\r\n"},
      {"empty first key part", std::string(kHeader5) + "[HKEY_LOCAL_MACHINE\\\\Software]\r\n"},
      {"root with a separator only", std::string(kHeader5) + "[HKEY_LOCAL_MACHINE\\]\r\n"},
      {"trailing key separator", std::string(kHeader5) + "[HKEY_LOCAL_MACHINE\\Software\\]\r\n"},
      {"key without ]", std::string(kHeader5) + "[HKEY_LOCAL_MACHINE\\Software\r\n"},
      {"stray line", std::string(kHeader5) + key + "ShowReleaseAsserts=2\r\n"},
      {"invalid UTF-8 after a UTF-8 byte-order mark",
       "\xEF\xBB\xBF" + std::string(kHeader5) + key + "\"A\"=\"\xC3\x28\"\r\n"},
      {"NUL character", std::string(kHeader5) + key + std::string("\"A\"=\"a\0b\"\r\n", 11)},
      {"UTF-16 odd size", std::string("\xFF\xFE\x52\x00\x45", 5)},
      {"UTF-16 big endian", std::string("\xFE\xFF\x00\x52", 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteMachineFile("broken.reg", row.text);
    // Every key of the folder is refused, not just those of the broken file.
    const WinError error = ExpectThrownAt<WinError>([] { OpenShared(); }, kFile, 116);
    EXPECT_EQ(1009, error.GetOSErrorCode());
  }
  // The user's folder is a separate store.
  WriteUserFile("fine.reg",
                std::string(kHeader5) + "[HKEY_CURRENT_USER\\Software\\Tessaline\\U]\r\n");
  RegKey user(CurrentUser, Wide("U"), true, false, nullptr, nullptr);
}

TEST_F(RegKeyTest, OversizedFileIsRefusedUnread) {
  const std::string huge = MachineFolder() + "/huge.reg";
  testsupport::WriteBytes(huge, kHeader5);
  ASSERT_EQ(0, truncate(huge.c_str(), (16 << 20) + 1));  // sparse: nothing to read
  EXPECT_EQ(1009, ExpectThrownAt<WinError>([] { OpenShared(); }, kFile, 116).GetOSErrorCode());
  ASSERT_EQ(0, truncate(huge.c_str(), 16 << 20));  // at the limit: read, then refused
  EXPECT_EQ(1009, ExpectThrownAt<WinError>([] { OpenShared(); }, kFile, 116).GetOSErrorCode())
      << "NUL bytes are no text";
}

TEST_F(RegKeyTest, UnreadableFileIsError5) {
  ASSERT_EQ(0, mkdir((MachineFolder() + "/folder.reg").c_str(), 0755));
  EXPECT_EQ(5, ExpectThrownAt<WinError>([] { OpenShared(); }, kFile, 116).GetOSErrorCode());
  rmdir((MachineFolder() + "/folder.reg").c_str());

  // A file its reader may not read. Permissions do not stop root: as root
  // the open runs in a child that has dropped to the user "nobody".
  const std::string locked = MachineFolder() + "/locked.reg";
  testsupport::WriteBytes(locked, kHeader5);
  ASSERT_EQ(0, chmod(locked.c_str(), 0));
  if (geteuid() != 0) {
    EXPECT_EQ(5, ExpectThrownAt<WinError>([] { OpenShared(); }, kFile, 116).GetOSErrorCode());
    return;
  }
  const std::string root = MachineFolder().substr(0, MachineFolder().rfind('/'));
  ASSERT_EQ(0, chmod(root.c_str(), 0755));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    try {
      OpenShared();
    } catch (const WinError& error) {
      _exit(error.GetOSErrorCode() == 5 && error.GetSourceLine() == 116 ? 0 : 3);
    } catch (...) {
    }
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no user change, 3: another error, 4: no error";
}

#endif

#ifndef _WIN32
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(directory))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    closedir(directory);
  }
  std::sort(names.begin(), names.end());
  return names;
}
#endif

TEST_F(RegKeyTest, CreatePersistsTheKey) {
  ExpectThrownAt<WinError>(
      [] { RegKey(CurrentUser, Wide("Fresh\\Key"), true, false, nullptr, nullptr); }, kFile, 116);
  { RegKey created(CurrentUser, Wide("Fresh\\Key"), true, true, nullptr, nullptr); }
  { RegKey again(CurrentUser, Wide("Fresh\\Key"), true, false, nullptr, nullptr); }
  { RegKey second(CurrentUser, Wide("Fresh\\Other"), false, true, nullptr, nullptr); }
  { RegKey existing(CurrentUser, Wide("Fresh\\Key"), true, true, nullptr, nullptr); }
#ifdef _WIN32
  // Windows: the registry keeps the keys; a missing parent is made too.
  { RegKey made(LocalMachine, Wide("New"), true, true, TL_W("Deep\\"), nullptr); }
  RegKey found(LocalMachine, Wide("Deep\\New"), true, false, TL_W(""), nullptr);
  RegKey other(CurrentUser, Wide("Fresh\\Other"), true, false, nullptr, nullptr);
#else
  // The lock file that creating keys takes stays; no temporary file is left.
  EXPECT_EQ((std::vector<std::string>{".created-keys.lock", "created-keys.reg"}),
            FolderEntries(UserFolder()));
  const std::string text = testsupport::ReadBytes(UserFolder() + "/created-keys.reg");
  EXPECT_EQ(std::string(kHeader5) +
                "[HKEY_CURRENT_USER\\Software\\Tessaline\\Fresh\\Key]\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Tessaline\\Fresh\\Other]\r\n",
            text);

  // A missing folder is made; a key name the file cannot hold is refused.
  { RegKey made(LocalMachine, Wide("New"), true, true, TL_W("Deep\\"), nullptr); }
  EXPECT_TRUE(testsupport::Exists(MachineFolder() + "/created-keys.reg"));
  EXPECT_EQ(87, ExpectThrownAt<WinError>(
                    [] { RegKey(LocalMachine, Wide("A\\\\B"), true, true, nullptr, nullptr); },
                    kFile, 116)
                    .GetOSErrorCode());
#endif
}

#ifndef _WIN32
// Creates the key `name` below the user's Software\Tessaline; the Windows
// error, 0 for none.
std::int32_t CreateUserKey(const std::string& name) {
  try {
    RegKey key(CurrentUser, Wide(name), false, true, nullptr, nullptr);
    return 0;
  } catch (const WinError& error) {
    return static_cast<std::int32_t>(error.GetOSErrorCode());
  }
}

// Runs `action` in a child that has dropped to the user "nobody"; its exit
// status.
int AsNobody(const std::function<int()>& action) {
  const pid_t child = fork();
  if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? action() : 100);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The store folder may be writable by others: a link, FIFO or folder planted
// at the created-keys file or its lock is refused (1016) and left alone, and
// nothing is read through it or written beside it.
TEST_F(RegKeyTest, PlantedCreatedKeysFilesAreLeftAlone) {
  TempFolder elsewhere;
  const std::string secret = elsewhere / "private.reg";
  const std::string secretText = std::string(kHeader5) +
                                 "[HKEY_CURRENT_USER\\Software\\Tessaline\\Secret]\r\n"
                                 "\"Password\"=\"hunter2\"\r\n";
  struct Row {
    const char* name;
    const char* kind;
  } rows[] = {
      {"created-keys.reg", "link"},
      {".created-keys.lock", "link"},
      {".created-keys.lock", "fifo"},
      {".created-keys.lock", "folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " as a " + row.kind);
    testsupport::WriteBytes(secret, secretText);
    ASSERT_EQ(0, chmod(secret.c_str(), 0600));
    const std::string planted = UserFolder() + "/" + row.name;
    const std::string kind = row.kind;
    const int made = kind == "link"   ? symlink(secret.c_str(), planted.c_str())
                     : kind == "fifo" ? mkfifo(planted.c_str(), 0666)
                                      : mkdir(planted.c_str(), 0755);
    ASSERT_EQ(0, made);
    EXPECT_EQ(1016, CreateUserKey("Planted"));
    struct stat status;
    ASSERT_EQ(0, lstat(planted.c_str(), &status));
    EXPECT_EQ(kind == "link", S_ISLNK(status.st_mode));
    EXPECT_EQ(kind == "fifo", S_ISFIFO(status.st_mode));
    EXPECT_EQ(kind == "folder", S_ISDIR(status.st_mode));
    EXPECT_EQ(secretText, testsupport::ReadBytes(secret));
    ASSERT_EQ(0, lstat(secret.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    for (const std::string& entry : FolderEntries(UserFolder()))
      EXPECT_TRUE(entry == row.name || entry == ".created-keys.lock") << entry;
    if (kind == "folder")
      rmdir(planted.c_str());
    else
      unlink(planted.c_str());
    unlink((UserFolder() + "/.created-keys.lock").c_str());
  }
}

// Root creating keys in a user's folder keeps the user's file the user's,
// with its mode; a new file is 0644 minus the umask; and root's files lock
// the user out of nothing.
TEST_F(RegKeyTest, RootAndAUserCreateKeysInTheUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string root = UserFolder().substr(0, UserFolder().rfind('/'));
  ASSERT_EQ(0, chmod(root.c_str(), 0755));
  ASSERT_EQ(0, chown(UserFolder().c_str(), 65534, 65534));
  const mode_t mask = umask(027);
  const std::string file = UserFolder() + "/created-keys.reg";
  struct stat status;

  EXPECT_EQ(0, CreateUserKey("ByRoot"));
  ASSERT_EQ(0, stat(file.c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 0777);
  EXPECT_EQ(0, AsNobody([] { return CreateUserKey("ByUser"); }));
  ASSERT_EQ(0, stat(file.c_str(), &status));
  EXPECT_EQ(65534u, status.st_uid);
  ASSERT_EQ(0, chmod(file.c_str(), 0604));
  EXPECT_EQ(0, CreateUserKey("ByRootAgain"));
  ASSERT_EQ(0, stat(file.c_str(), &status));
  EXPECT_EQ(65534u, status.st_uid);
  EXPECT_EQ(65534u, status.st_gid);
  EXPECT_EQ(0604u, status.st_mode & 0777);
  EXPECT_EQ(0, AsNobody([] { return CreateUserKey("ByUserAgain"); }));
  umask(mask);
  const std::string text = testsupport::ReadBytes(file);
  for (const char* key : {"ByRoot", "ByUser", "ByRootAgain", "ByUserAgain"})
    EXPECT_NE(std::string::npos, text.find(std::string("\\Tessaline\\") + key + "]")) << key;
}

// Writers killed while they create keys leave at most their temporary file;
// the next key created removes every one.
TEST_F(RegKeyTest, TemporariesOfKilledWritersAreRemoved) {
  testsupport::WriteBytes(UserFolder() + "/.created-keys.reg.stale1", "left by a killed writer");
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (int i = 0;; ++i) {
        CreateUserKey("Killed\\R" + std::to_string(round) + "K" + std::to_string(i));
        if (i == 2 && write(ready[1], "x", 1) != 1) _exit(1);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(1, read(ready[0], &byte, 1));  // three keys made, more on the way
    close(ready[0]);
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
  }
  EXPECT_EQ(0, CreateUserKey("AfterTheKills"));
  EXPECT_EQ((std::vector<std::string>{".created-keys.lock", "created-keys.reg"}),
            FolderEntries(UserFolder()));
  RegKey key(CurrentUser, Wide("AfterTheKills"), true, false, nullptr, nullptr);
  RegKey killed(CurrentUser, Wide("Killed\\R4K2"), true, false, nullptr, nullptr);
}
#endif

#ifndef _WIN32
// The release-assertion mode a store file sets, padded to one size.
std::string ModeFile(int mode) {
  char value[16];
  std::snprintf(value, sizeof value, "%08x", mode);
  return std::string(kHeader5) +
         "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n"
         "\"ShowReleaseAsserts\"=dword:" +
         value + "\r\n";
}

// The mode as the store has it now; -1 when the key is missing.
long long ModeNow() {
  try {
    RegKey key = OpenShared();
    return key.QueryDWORD(Wide("ShowReleaseAsserts"));
  } catch (const WinError& error) {
    EXPECT_EQ(2, error.GetOSErrorCode());
    return -1;
  }
}

// A file rewritten in place with the same size at once, within the same
// second as the read before (file times may be too coarse to tell).
TEST_F(RegKeyTest, FileRewrittenAtOnceWithTheSameSizeIsReadAgain) {
  const std::string path = MachineFolder() + "/settings.reg";
  testsupport::WriteBytes(path, ModeFile(3));
  EXPECT_EQ(3, ModeNow());
  testsupport::WriteBytes(path, ModeFile(4));
  EXPECT_EQ(4, ModeNow());
}

// While a folder and its files have settled, an open looks at the folder's
// own stamp and each file's before it lists the folder again: every change
// of its names or its files, and the folder going or coming, shows at the
// next open.
TEST(RegKeyFolderTest, ChangesToSettledFoldersAreSeen) {
  struct Case {
    const char* change;
    std::vector<std::pair<const char*, int>> files;  // none: no folder at first
    void (*apply)(const std::string& folder);
    long long before;
    long long after;
  };
  const Case cases[] = {
      {"a file added",
       {{"a.reg", 2}},
       [](const std::string& folder) { testsupport::WriteBytes(folder + "/b.reg", ModeFile(5)); },
       2,
       5},
      {"a file removed",
       {{"a.reg", 2}, {"b.reg", 5}},
       [](const std::string& folder) { EXPECT_EQ(0, unlink((folder + "/b.reg").c_str())); },
       5,
       2},
      {"a file renamed out of the store",
       {{"a.reg", 2}, {"b.reg", 5}},
       [](const std::string& folder) {
         EXPECT_EQ(0, rename((folder + "/b.reg").c_str(), (folder + "/b.reg~").c_str()));
       },
       5,
       2},
      {"a file renamed into the store",
       {{"a.reg", 2}},
       [](const std::string& folder) {
         testsupport::WriteBytes(folder + "/.b.reg", ModeFile(6));
         EXPECT_EQ(0, rename((folder + "/.b.reg").c_str(), (folder + "/b.reg").c_str()));
       },
       2,
       6},
      {"a file replaced by rename with the same size and time",
       {{"a.reg", 2}},
       [](const std::string& folder) {
         struct stat before;
         EXPECT_EQ(0, stat((folder + "/a.reg").c_str(), &before));
         testsupport::WriteBytes(folder + "/.next", ModeFile(3));
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         EXPECT_EQ(0, utimensat(AT_FDCWD, (folder + "/.next").c_str(), times, 0));
         EXPECT_EQ(0, rename((folder + "/.next").c_str(), (folder + "/a.reg").c_str()));
       },
       2,
       3},
      // The same names: the files' stamps are taken without a listing.
      {"a file rewritten in place",
       {{"a.reg", 2}},
       [](const std::string& folder) { testsupport::WriteBytes(folder + "/a.reg", ModeFile(4)); },
       2,
       4},
      {"the later of two files rewritten in place",
       {{"a.reg", 2}, {"b.reg", 5}},
       [](const std::string& folder) { testsupport::WriteBytes(folder + "/b.reg", ModeFile(8)); },
       5,
       8},
      {"the folder removed",
       {{"a.reg", 2}},
       [](const std::string& folder) {
         EXPECT_EQ(0, unlink((folder + "/a.reg").c_str()));
         EXPECT_EQ(0, rmdir(folder.c_str()));
       },
       2,
       -1},
      {"the folder created",
       {},
       [](const std::string& folder) {
         EXPECT_EQ(0, mkdir(folder.c_str(), 0755));
         testsupport::WriteBytes(folder + "/a.reg", ModeFile(7));
       },
       -1,
       7},
  };
  std::vector<std::unique_ptr<TempFolder>> roots;
  for (const Case& c : cases) {
    roots.push_back(std::make_unique<TempFolder>());
    if (c.files.empty()) continue;
    const std::string machine = *roots.back() / "machine";
    ASSERT_EQ(0, mkdir(machine.c_str(), 0755));
    for (const auto& [name, mode] : c.files)
      testsupport::WriteBytes(machine + "/" + name, ModeFile(mode));
  }
  const testsupport::SettledStoreClock settled;  // the store trusts the files' stamps
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].change);
    ScopedEnvironment root("TESSALINE_REGISTRY_ROOT", roots[i]->path().c_str());
    EXPECT_EQ(cases[i].before, ModeNow());
    EXPECT_EQ(cases[i].before, ModeNow());
    cases[i].apply(*roots[i] / "machine");
    EXPECT_EQ(cases[i].after, ModeNow());
  }
}
#endif

#ifndef _WIN32
TEST(RegKeyFolderTest, StoreFoldersFollowTheEnvironment) {
  TempFolder folder;
  ScopedEnvironment noRoot("TESSALINE_REGISTRY_ROOT", nullptr);
  const std::string config = folder / "config";
  ScopedEnvironment xdg("XDG_CONFIG_HOME", config.c_str());
  mkdir(config.c_str(), 0755);
  mkdir((config + "/tessaline").c_str(), 0755);
  testsupport::WriteBytes(config + "/tessaline/a.reg",
                          std::string(kHeader5) +
                              "[HKEY_CURRENT_USER\\Software\\Tessaline\\X]\r\n"
                              "\"V\"=dword:3\r\n");
  {
    RegKey key(CurrentUser, Wide("X"), true, false, nullptr, nullptr);
    EXPECT_EQ(3u, key.QueryDWORD(Wide("V")));
  }
  ScopedEnvironment noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnvironment home("HOME", folder.path().c_str());
  mkdir((folder / ".config").c_str(), 0755);
  mkdir((folder / ".config/tessaline").c_str(), 0755);
  testsupport::WriteBytes(
      folder / ".config/tessaline/b.reg",
      std::string(kHeader5) + "[HKEY_CURRENT_USER\\Software\\Tessaline\\Y]\r\n");
  RegKey key(CurrentUser, Wide("Y"), true, false, nullptr, nullptr);
  ExpectThrownAt<WinError>([] { RegKey(CurrentUser, Wide("X"), true, false, nullptr, nullptr); },
                           kFile, 116);
}

#endif

// Windows and Wine answer the same: every supported system is of the Unicode
// family and of version 6 or later.
TEST(RegKeyVersionTest, LinuxIsTheUnicodeFamilyAndNeverVersion5) {
  EXPECT_EQ(2, GetPlatformFamily());
  EXPECT_FALSE(IsWindows2000());
  EXPECT_FALSE(IsWindows2000());
}

}  // namespace
}  // namespace tl::kestrel::osdep
