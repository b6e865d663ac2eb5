// SPDX-License-Identifier: MIT
#include "osdep/ReleaseAssert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventLogModel.h"
#include "TempFolder.h"
#include "ThreadLocale.h"
#include "osdep/internal/BinaryFileFaults.h"
#include "osdep/internal/ReleaseAssertTesting.h"
#include "osdep/path.h"
#ifdef _WIN32
#include "WindowsRegistryImport.h"
#endif

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::ReadFile;
using eventlog_model::WriteFile;
using testsupport::Removal;
using testsupport::TempFolder;
using testsupport::ThreadLocale;

std::string Narrow(const DLLWString& text) { return DLLString(text).c_str(); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// What the presenter saw, for the box tests.
struct BoxCall {
  std::string text;
  std::string caption;
  std::uint32_t flags = 0;
  void* owner = reinterpret_cast<void*>(1);
  int calls = 0;
};
BoxCall g_box;

std::int32_t RecordingPresenter(void* owner, const char* text, const char* caption,
                                std::uint32_t flags) {
  g_box.owner = owner;
  g_box.text = text;
  g_box.caption = caption;
  g_box.flags = flags;
  ++g_box.calls;
  return 1;
}

// Paths as the platform writes them.
#ifdef _WIN32
constexpr const char* kFixedModule = "C:\\Program Files\\Tessaline\\bin\\host.exe";
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kFixedModule = "/opt/tessaline/bin/host.exe";
constexpr const char* kSeparator = "/";
#endif

// A path written with forward slashes, in the platform's form.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kSeparator[0];
  return path;
}

// A text as the registry-editor export writes it between quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::uint32_t FixedModule(char* buffer, std::uint32_t size) {
  const char* name = kFixedModule;
  std::snprintf(buffer, size, "%s", name);
  return static_cast<std::uint32_t>(std::strlen(buffer));
}

std::uint32_t NoModule(char* buffer, std::uint32_t size) {
  if (size > 0) buffer[0] = '\0';
  return 0;
}

// Points the settings store and the public application-data folder at a
// temporary folder, and puts the seams back afterwards. On Windows the
// settings go into a throwaway registry key (WindowsRegistryImport.h).
class ReleaseAssertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
#ifdef _WIN32
    ::_mkdir(dir.File("pub").c_str());
#else
    ::setenv("TESSALINE_REGISTRY_ROOT", dir.path().c_str(), 1);
    ::mkdir(dir.File("machine").c_str(), 0700);
    ::mkdir(dir.File("user").c_str(), 0700);
    ::mkdir(dir.File("pub").c_str(), 0700);
#endif
    testing::ResetProcessEventLog();
    testing::SetMessageBoxPresenter(&RecordingPresenter);
    testing::SetModuleFileNameSource(&FixedModule);
    g_box = BoxCall{};
  }
  void TearDown() override {
    testing::ResetProcessEventLog();
    testing::SetMessageBoxPresenter(nullptr);
    testing::SetModuleFileNameSource(nullptr);
#ifndef _WIN32
    ::unsetenv("TESSALINE_REGISTRY_ROOT");
#endif
  }

  // Writes the machine settings: `shared` lines go below Kestrel Shared;
  // the installer's folder is always the temporary "pub" folder.
  void Settings(const std::string& shared, const std::string& publicFolder = "") {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    if (!shared.empty()) {
      text +=
          "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n" + shared + "\r\n";
    }
    text +=
        "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Installer]\r\n\"TLPUBAPPDATADIR\"=\"" +
        Escaped(publicFolder.empty() ? dir.File("pub") : publicFolder) + "\"\r\n";
#ifdef _WIN32
    RemoveSettings();
    m_imported = m_registry.Import(text);
#else
    WriteFile(dir.File("machine/settings.reg"), text);
#endif
  }

  // Takes the machine settings away again.
  void RemoveSettings() {
#ifdef _WIN32
    m_registry.Delete(m_imported);
    m_imported.clear();
#else
    std::remove(dir.File("machine/settings.reg").c_str());
#endif
  }

  std::string LogFolder() const { return dir.File("pub/Kestrel/Error Logs"); }
  std::string LogFile() const { return LogFolder() + kSeparator + "host.html"; }

  static void Assert(
      const char* message = "Initial value page does not support current data type.") {
    ReleaseAssert("false", message, "InitialValuePage.cpp", 94);
  }

  TempFolder dir{"tl-log-", Removal::BestEffort};
#ifdef _WIN32
  testsupport::ThrowawayRegistry m_registry;
  std::vector<testsupport::ThrowawayRegistry::NamedKey> m_imported;
#endif
};

TEST_F(ReleaseAssertTest, ModesOtherThanOneAndTwoDoNothing) {
  struct Case {
    const char* name;
    std::string shared;
    bool storeFile;
  };
  const Case cases[] = {
      {"no settings at all", "", false},
      {"no settings key", "", true},
      {"mode missing", "\"ReleaseAssertLogFileSize\"=dword:00000005\r\n", true},
      {"mode 0", "\"ShowReleaseAsserts\"=dword:00000000\r\n", true},
      {"mode 3", "\"ShowReleaseAsserts\"=dword:00000003\r\n", true},
      {"mode 0xFFFFFFFF", "\"ShowReleaseAsserts\"=dword:ffffffff\r\n", true},
      {"mode as text", "\"ShowReleaseAsserts\"=\"2\"\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    if (c.storeFile) Settings(c.shared);
    Assert();
    EXPECT_EQ(g_box.calls, 0);
    EXPECT_FALSE(Exists(dir.File("pub/Kestrel")));
  }
}

TEST_F(ReleaseAssertTest, ModeOneShowsTheBoxWithTheAssertionsText) {
  Settings("\"ShowReleaseAsserts\"=dword:00000001\r\n");
  Assert();
  ASSERT_EQ(g_box.calls, 1);
  EXPECT_EQ(g_box.text,
            "An unexpected condition occurred. Contact Tessaline with this information.\n"
            "    Module: " +
                std::string(kFixedModule) +
                ":\n"
                "    File: InitialValuePage.cpp\n"
                "    Line: 94\n\n"
                "    Message: Initial value page does not support current data type.\n");
  EXPECT_EQ(g_box.caption, "Unexpected Program Condition!");
  EXPECT_EQ(g_box.flags, 0x201030u);
  EXPECT_EQ(g_box.owner, nullptr);
  EXPECT_FALSE(Exists(dir.File("pub/Kestrel")));  // a box, not a log
}

TEST_F(ReleaseAssertTest, ModeOneCutsTheTextAt999Characters) {
  Settings("\"ShowReleaseAsserts\"=dword:00000001\r\n");
  const std::string message(2000, 'x');
  ReleaseAssert("false", message.c_str(), "f.cpp", -7);
  ASSERT_EQ(g_box.calls, 1);
  ASSERT_EQ(g_box.text.size(), 999u);
  EXPECT_NE(g_box.text.find("    Line: -7\n"), std::string::npos);
  EXPECT_EQ(g_box.text.back(), 'x');
}

TEST_F(ReleaseAssertTest, ModeOneNamesAnUnknownModule) {
  Settings("\"ShowReleaseAsserts\"=dword:00000001\r\n");
  testing::SetModuleFileNameSource(&NoModule);
  Assert();
  ASSERT_EQ(g_box.calls, 1);
  EXPECT_NE(g_box.text.find("    Module: <unknown>:\n"), std::string::npos);
}

// The caller waits until the presenter returns: the presenter holds the box
// open until the test lets it close, and each side notes what it saw of the
// other (no sleep: the notes are taken at the handshakes themselves).
std::mutex g_gateMutex;
std::condition_variable g_gate;
bool g_entered = false;
bool g_open = false;
std::atomic<bool> g_callerReturned{false};
std::atomic<bool> g_boxClosed{false};
bool g_returnedWhileOpen = false;

std::int32_t GatedPresenter(void*, const char*, const char*, std::uint32_t) {
  std::unique_lock<std::mutex> lock(g_gateMutex);
  g_entered = true;
  g_gate.notify_all();
  g_gate.wait(lock, [] { return g_open; });
  g_returnedWhileOpen = g_callerReturned.load();
  g_boxClosed = true;
  return 1;
}

TEST_F(ReleaseAssertTest, ModeOneBlocksTheCallerUntilTheBoxIsClosed) {
  Settings("\"ShowReleaseAsserts\"=dword:00000001\r\n");
  testing::SetMessageBoxPresenter(&GatedPresenter);
  g_entered = false;
  g_open = false;
  g_callerReturned = false;
  g_boxClosed = false;
  bool closedBeforeReturn = false;
  std::thread caller([&] {
    Assert();
    closedBeforeReturn = g_boxClosed.load();
    g_callerReturned = true;
  });
  {
    std::unique_lock<std::mutex> lock(g_gateMutex);
    ASSERT_TRUE(g_gate.wait_for(lock, std::chrono::seconds(10), [] { return g_entered; }));
    EXPECT_FALSE(g_callerReturned.load());
    g_open = true;
  }
  g_gate.notify_all();
  caller.join();
  EXPECT_FALSE(g_returnedWhileOpen);
  EXPECT_TRUE(closedBeforeReturn);
}

TEST_F(ReleaseAssertTest, ShowMessageBoxOnThreadReturnsTheAnswerFromAnotherThread) {
  static std::thread::id seen;
  testing::SetMessageBoxPresenter(
      [](void*, const char*, const char*, std::uint32_t) -> std::int32_t {
        seen = std::this_thread::get_id();
        return 7;
      });
  EXPECT_EQ(ShowMessageBoxOnThread(nullptr, "t", "c", 0), 7);
  EXPECT_NE(seen, std::this_thread::get_id());
}

TEST_F(ReleaseAssertTest, ModeTwoWritesOneRowPerAssertionIntoADefaultSizedLog) {
  Settings("\"ShowReleaseAsserts\"=dword:00000002\r\n");
  Assert("first");
  Assert("second");
  EXPECT_EQ(g_box.calls, 0);
  const std::string bytes = ReadFile(LogFile());
  ASSERT_EQ(bytes.size(), 643u + 685u * 1000);
  EXPECT_EQ(bytes.substr(0, 54), "<!--2         -->\n<!--2         -->\n<!--1000      -->\n");
  const std::string row2 = bytes.substr(618 + 685, 685);
  EXPECT_EQ(row2.substr(0, 42), "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>");
  EXPECT_NE(row2[42], ' ');  // stamped with the current time
  EXPECT_EQ(row2.substr(112, 6), "1000  ");
  EXPECT_EQ(row2.substr(127, 21), "InitialValuePage.cpp ");
  EXPECT_EQ(row2.substr(404, 6), "94    ");
  EXPECT_EQ(row2.substr(419, 7), "second ");
}

TEST_F(ReleaseAssertTest, ModeTwoRowCountComesFromTheSettingsAndTheRingWraps) {
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000005\r\n");
  for (int i = 1; i <= 6; ++i) Assert(("entry " + std::to_string(i)).c_str());
  const std::string bytes = ReadFile(LogFile());
  ASSERT_EQ(bytes.size(), 643u + 685u * 5);
  EXPECT_EQ(bytes.substr(0, 54), "<!--5         -->\n<!--1         -->\n<!--5         -->\n");
  EXPECT_EQ(bytes.substr(618 + 419, 8), "entry 6 ");
  EXPECT_EQ(bytes.find("entry 1 "), std::string::npos);

  // The first logged assertion's row count stays for the process's log.
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000009\r\n");
  Assert("entry 7");
  EXPECT_EQ(ReadFile(LogFile()).size(), 643u + 685u * 5);
}

TEST_F(ReleaseAssertTest, SettingsAreReadAfreshOnEveryCall) {
  Settings("\"ShowReleaseAsserts\"=dword:00000001\r\n");
  Assert();
  Settings("\"ShowReleaseAsserts\"=dword:00000000\r\n");
  Assert();
  EXPECT_EQ(g_box.calls, 1);
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000003\r\n");
  Assert();
  EXPECT_EQ(g_box.calls, 1);
  EXPECT_EQ(ReadFile(LogFile()).size(), 643u + 685u * 3);
}

TEST_F(ReleaseAssertTest, ModeTwoTriesAgainAfterTheFolderCouldNotBeMade) {
  const std::string shared =
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n";
  // A public folder that is not absolute cannot hold the log folder.
  Settings(shared, "relative/pub");
  Assert("lost");
  EXPECT_FALSE(Exists(LogFolder()));
  // With a usable folder the next assertion creates the log.
  Settings(shared);
  Assert("kept");
  const std::string bytes = ReadFile(LogFile());
  ASSERT_EQ(bytes.size(), 643u + 685u * 2);
  EXPECT_EQ(bytes.substr(618 + 419, 5), "kept ");
  EXPECT_EQ(bytes.find("lost"), std::string::npos);
}

TEST_F(ReleaseAssertTest, ModeTwoKeepsALogThatCouldNotBeOpened) {
  // A file where a folder should be: the path is built, the file cannot be
  // opened, and the closed log is kept, so later assertions write nothing.
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n");
  WriteFile(dir.File("pub/Kestrel"), "in the way");
  Assert("lost");
  std::remove(dir.File("pub/Kestrel").c_str());
  Assert("also lost");
  EXPECT_FALSE(Exists(LogFile()));
  // A new process (here: a forgotten log) tries afresh.
  testing::ResetProcessEventLog();
  Assert("kept");
  EXPECT_EQ(ReadFile(LogFile()).substr(618 + 419, 5), "kept ");
}

// Where the entry cannot be written, the assertion's text goes to standard
// error, and the call still returns normally. Without the program's name no
// log is even looked for.
TEST_F(ReleaseAssertTest, ModeTwoPrintsWhatItCannotLog) {
  const std::string shared =
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n";
  struct Case {
    const char* name;
    void (*prepare)(const std::string& publicFolder);
    bool noFolders;  // nothing is made below the public folder
  };
  const Case cases[] = {
      {"no program name", [](const std::string&) { testing::SetModuleFileNameSource(&NoModule); },
       true},
      {"a file where the log folder should be",
       [](const std::string& pub) { WriteFile(pub + "/Kestrel", "in the way"); }, false},
      {"a full disk when the log is made",
       [](const std::string&) { faults::FailNthFileCall(faults::FileOp::Write, 1, ENOSPC); },
       false},
      {"a full disk under an open log",
       [](const std::string&) {
         Assert("written");
         faults::FailNthFileCall(faults::FileOp::Write, 1, ENOSPC);  // the rows
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProcessEventLog();
    std::remove(LogFile().c_str());
    std::remove(dir.File("pub/Kestrel").c_str());
    testing::SetModuleFileNameSource(&FixedModule);
    Settings(shared);
    faults::ScopedFileFaults disarm;
    ::testing::internal::CaptureStderr();
    c.prepare(dir.File("pub"));
    Assert("not logged");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unexpected Program Condition!\n"), std::string::npos) << err;
    EXPECT_NE(err.find("    Line: 94\n\n    Message: not logged\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("written"), std::string::npos) << "a logged entry is not printed";
    EXPECT_EQ(ReadFile(LogFile()).find("not logged"), std::string::npos);
    if (c.noFolders) {
      EXPECT_FALSE(Exists(dir.File("pub/Kestrel")));
    }
  }
}

TEST_F(ReleaseAssertTest, ModeTwoUsesTheProcessOwnFileName) {
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n");
  testing::SetModuleFileNameSource(nullptr);  // /proc/self/exe
  Assert("own name");
  const std::string expected = LogFolder() + kSeparator + "osdep_tests.html";
  EXPECT_TRUE(Exists(expected)) << expected;
}

TEST_F(ReleaseAssertTest, EventLogPathIsBelowThePublicFolder) {
  Settings("");
  EXPECT_EQ(Narrow(GetEventLogPath(Native("/opt/a/my.tool.exe").c_str())),
            LogFolder() + kSeparator + "my.html");
  struct stat st;
  ASSERT_EQ(::stat(LogFolder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A second call finds the folder in place.
  EXPECT_EQ(Narrow(GetEventLogPath(Native("/opt/a/host").c_str())),
            LogFolder() + kSeparator + "host.html");
}

TEST(GetEventLogFileName, TakesTheNameUpToItsFirstDot) {
  struct Case {
    const char* modulePath;
    const char* expected;
  };
  const Case cases[] = {
      {"/opt/app/host.exe", "host.html"},
      {"/opt/app/my.tool.exe", "my.html"},
      {"/opt/app/host", "host.html"},
      {"host.exe", "host.html"},
      {"/opt/app.d/host", "host.html"},
      {"/opt/app/.hidden", ".html"},
      {"", ".html"},
      {"/opt/app/", ".html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modulePath);
    EXPECT_EQ(Narrow(GetEventLogFileName(Native(c.modulePath).c_str())), c.expected);
  }
}

#ifndef _WIN32
// The road to the log is given up, for the rest of the process, where a
// link or a folder open to all stands on it: one line says why, and every
// entry goes to standard error; nothing is made behind the link.
TEST_F(ReleaseAssertTest, ModeTwoGivesUpTheLogOnAnUntrustedRoad) {
  struct Case {
    const char* name;
    const char* reason;
    void (*plant)(const std::string& pub, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"a link", "is a link",
       [](const std::string& pub, const std::string& elsewhere) {
         ASSERT_EQ(0, ::symlink(elsewhere.c_str(), (pub + "/Kestrel").c_str()));
       }},
      {"a folder open to all", "is writable by every user and not sticky",
       [](const std::string& pub, const std::string&) {
         ASSERT_EQ(0, ::mkdir((pub + "/Kestrel").c_str(), 0700));
         ASSERT_EQ(0, ::chmod((pub + "/Kestrel").c_str(), 0777));
       }},
  };
  Settings("\"ShowReleaseAsserts\"=dword:00000002\r\n");
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(0, ::mkdir(elsewhere.c_str(), 0700));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProcessEventLog();
    ASSERT_EQ(0, std::system(("rm -rf '" + dir.File("pub/Kestrel") + "'").c_str()));
    c.plant(dir.File("pub"), elsewhere);
    ::testing::internal::CaptureStderr();
    Assert("first");
    Assert("second");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "Kestrel: the event log is not used: " + dir.File("pub/Kestrel") +
                             " " + c.reason + "; entries go to standard error\n";
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said once: " << err;
    EXPECT_NE(err.find("    Message: first\n"), std::string::npos) << err;
    EXPECT_NE(err.find("    Message: second\n"), std::string::npos) << err;
    EXPECT_FALSE(Exists(elsewhere + "/Error Logs"));
    EXPECT_FALSE(Exists(LogFile()));
  }
}

// A public folder named beyond ASCII, in a thread of the C locale (code page
// 0 plain ASCII): the log goes into that very folder, its name as UTF-8
// bytes, not into one whose name has '?' in place of a character.
TEST_F(ReleaseAssertTest, ModeTwoLogsBelowANonAsciiPublicFolderInTheCLocale) {
  const std::string folder = dir.File(
      "Donn\xC3\xA9"
      "es");
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n",
      folder);
  ThreadLocale locale("C");
  ASSERT_TRUE(locale.ok());
  Assert("accented folder");
  EXPECT_NE(ReadFile(folder + "/Kestrel/Error Logs/host.html").find("accented folder"),
            std::string::npos);
  EXPECT_FALSE(Exists(dir.File("Donn?es")));
}

// The program, copied to another path and run there with `argument`: its
// exit status, or -1 when it could not be copied or run. The copy finds
// kestrel where the built programs do, in ../lib.
int RunCopiedProgram(const std::string& folder, const std::string& name,
                     const std::string& argument, const std::string& environment = "") {
#ifndef TL_ASSERT_WRITER
  (void)folder, (void)name, (void)argument, (void)environment;
  return -1;
#else
  const std::string built = TL_ASSERT_WRITER;
  const std::string libraries = built.substr(0, built.rfind('/')) + "/../lib";
  if (::symlink(libraries.c_str(), (folder + "/lib").c_str()) != 0 && errno != EEXIST) return -1;
  if (::mkdir((folder + "/bin").c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const std::string program = folder + "/bin/" + name;
  WriteFile(program, ReadFile(TL_ASSERT_WRITER));
  if (::chmod(program.c_str(), 0700) != 0) return -1;
  const int status = std::system((environment + " '" + program + "' '" + argument + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The program at a path longer than the old 260-byte buffer: the log is named
// after the program itself, not after a piece of a folder's name.
TEST_F(ReleaseAssertTest, ModeTwoNamesTheLogAfterAProgramAtALongPath) {
#ifndef TL_ASSERT_WRITER
  GTEST_SKIP() << "the asserting program is not built";
#endif
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n");
  std::string folder = dir.path();
  for (const char c : {'d', 'e', 'f'}) {
    folder += "/" + std::string(100, c);
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  }
  const std::string program = folder + "/bin/longprogram";
  ASSERT_GE(program.size(), 285u);
  ASSERT_EQ(0, RunCopiedProgram(folder, "longprogram", "from far away"));
  EXPECT_NE(ReadFile(LogFolder() + "/longprogram.html").find("from far away"), std::string::npos);
  // Cut at 259 bytes, the name would have been a piece of a folder's.
  const std::string cut = program.substr(0, 259);
  EXPECT_FALSE(Exists(LogFolder() + "/" + cut.substr(cut.rfind('/') + 1) + ".html"));
}

// A program named beyond ASCII, run under the C locale: its log has the
// program's own name (UTF-8, as the file system names it), not one with
// U+FFFD or '?' in place of a character.
TEST_F(ReleaseAssertTest, ModeTwoNamesTheLogAfterANonAsciiProgramInTheCLocale) {
#ifndef TL_ASSERT_WRITER
  GTEST_SKIP() << "the asserting program is not built";
#endif
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n");
  ASSERT_EQ(0, RunCopiedProgram(dir.path(), "caf\xC3\xA9.bin", "named", "LC_ALL=C"));
  EXPECT_NE(ReadFile(LogFolder() + "/caf\xC3\xA9.html").find("named"), std::string::npos);
}

// Forty-eight processes released together by one pipe on a fresh public
// folder: each makes, or finds made, every folder of the road, and every one
// of them logs its entry into the one file.
TEST_F(ReleaseAssertTest, ProcessesStartedTogetherAllLogIntoTheFile) {
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000064\r\n");
  constexpr int kProcesses = 48;
  // A race is met in some starts only: a few rounds, each on a fresh road.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(0, std::system(("rm -rf '" + dir.File("pub/Kestrel") + "'").c_str()));
    int release[2];
    ASSERT_EQ(0, ::pipe(release));
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(release[1]);
        // What would go to standard error is kept for the test to show.
        const std::string err = dir.File("stderr-" + std::to_string(i));
        const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFile < 0 || ::dup2(errFile, 2) < 0) ::_exit(2);
        // The settings are read once before the start, so that the
        // processes meet on the folders rather than one after another on
        // the store.
        GetPublicAppDataFolder();
        char byte;
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        const std::string message = "process " + std::to_string(i);
        ReleaseAssert("false", message.c_str(), "Together.cpp", i);
        ::_exit(0);
      }
      children.push_back(child);
    }
    ::close(release[0]);
    ::close(release[1]);  // all go at once
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    eventlog_model::Contents contents;
    ASSERT_TRUE(eventlog_model::CheckLog(ReadFile(LogFile()), contents));
    std::vector<int> seen(kProcesses, 0);
    for (const eventlog_model::Entry& e : contents.entries) {
      int i = -1;
      ASSERT_EQ(1, std::sscanf(e.description.c_str(), "process %d", &i)) << e.description;
      ASSERT_TRUE(i >= 0 && i < kProcesses);
      ++seen[i];
    }
    for (int i = 0; i < kProcesses; ++i) {
      EXPECT_EQ(1, seen[i]) << "process " << i
                            << " wrote: " << ReadFile(dir.File("stderr-" + std::to_string(i)));
    }
  }
}

// Another user's doings on the road, as root: tests that need it are skipped
// otherwise. `action` runs in a child process as the user nobody (65534).
bool AsAnotherUser(const std::function<bool()>& action) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(action() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ReleaseAssertOtherUserTest : public ReleaseAssertTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    ReleaseAssertTest::SetUp();
    // Any user may pass through the test's folder and create in "pub", as in
    // the shared public folder.
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(dir.File("pub").c_str(), 01777));
  }
};

// A link or a folder that another user planted on root's road is not
// followed: root's entry is neither written nor made a folder in the other
// user's place, and standard error says why.
TEST_F(ReleaseAssertOtherUserTest, APlantedLinkOrFolderIsNotFollowed) {
  struct Case {
    const char* name;
    const char* reason;
    bool (*plant)(const std::string& pub);
  };
  const Case cases[] = {
      {"a link to the user's folder", "is a link",
       [](const std::string& pub) {
         return ::mkdir((pub + "/theirs").c_str(), 0777) == 0 &&
                ::chmod((pub + "/theirs").c_str(), 0777) == 0 &&
                ::symlink((pub + "/theirs").c_str(), (pub + "/Kestrel").c_str()) == 0;
       }},
      {"the user's folder", "belongs to another user",
       [](const std::string& pub) {
         return ::mkdir((pub + "/Kestrel").c_str(), 0777) == 0 &&
                ::chmod((pub + "/Kestrel").c_str(), 01777) == 0;
       }},
  };
  Settings("\"ShowReleaseAsserts\"=dword:00000002\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResetProcessEventLog();
    ASSERT_EQ(0, std::system(("rm -rf '" + dir.File("pub") + "'/*").c_str()));
    const std::string pub = dir.File("pub");
    ASSERT_TRUE(AsAnotherUser([&] { return c.plant(pub); }));
    ::testing::internal::CaptureStderr();
    Assert("root's secret");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(dir.File("pub/Kestrel") + " " + c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("    Message: root's secret\n"), std::string::npos) << err;
    EXPECT_FALSE(Exists(dir.File("pub/Kestrel/Error Logs")));
    EXPECT_FALSE(Exists(dir.File("pub/theirs/Error Logs")));
  }
}

// Under umask 000 the road's folders are still 1777, so another user can
// neither remove nor move root's log. A folder left open to all without the
// sticky bit (as made by the old rule) lets that user swap the log for one
// of their own; root then gives the log up rather than write into theirs.
TEST_F(ReleaseAssertOtherUserTest, UnderUmaskZeroRootsLogStaysRoots) {
  Settings(
      "\"ShowReleaseAsserts\"=dword:00000002\r\n\"ReleaseAssertLogFileSize\"=dword:00000002\r\n");
  const mode_t old = ::umask(0);
  Assert("root's");
  ::umask(old);
  for (const std::string& folder : {dir.File("pub/Kestrel"), LogFolder()}) {
    struct stat status;
    ASSERT_EQ(0, ::stat(folder.c_str(), &status));
    EXPECT_EQ(01777u, status.st_mode & 07777u) << folder;
  }
  const std::string log = LogFile();
  EXPECT_TRUE(AsAnotherUser([&] {
    return ::unlink(log.c_str()) != 0 && ::rename(log.c_str(), (log + ".x").c_str()) != 0;
  }));
  EXPECT_NE(ReadFile(log).find("root's"), std::string::npos);

  // The swap in a folder open to all.
  ASSERT_EQ(0, ::chmod(LogFolder().c_str(), 0777));
  testing::ResetProcessEventLog();
  ASSERT_TRUE(AsAnotherUser([&] {
    if (::rename(log.c_str(), (log + ".aside").c_str()) != 0) return false;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd >= 0 && ::close(fd) == 0;
  }));
  ::testing::internal::CaptureStderr();
  Assert("after the swap");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(LogFolder() + " is writable by every user and not sticky"), std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(log), "");
  EXPECT_EQ(ReadFile(log + ".aside").find("after the swap"), std::string::npos);
}
#endif

// Sixteen threads assert at once into one log: every entry lands in a row of
// its own and every row is whole.
class ReleaseAssertConcurrencyTest : public ReleaseAssertTest {};

TEST_F(ReleaseAssertConcurrencyTest, SixteenThreadsLoseNoEntryAndTearNoRow) {
  Settings("\"ShowReleaseAsserts\"=dword:00000002\r\n");
  constexpr int kThreads = 16;
  constexpr int kEach = 25;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ready] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int k = 0; k < kEach; ++k) {
        const std::string message = "thread " + std::to_string(t) + " entry " + std::to_string(k);
        ReleaseAssert("false", message.c_str(), "Concurrent.cpp", t * 100 + k);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const int total = kThreads * kEach;
  const std::string bytes = ReadFile(LogFile());
  ASSERT_EQ(bytes.size(), 643u + 685u * 1000);
  EXPECT_EQ(bytes.substr(0, 54), eventlog_model::CounterLine(total) +
                                     eventlog_model::CounterLine(total) +
                                     eventlog_model::CounterLine(1000));
  std::vector<int> seen(total, 0);
  for (int r = 1; r <= total; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const std::string row = bytes.substr(618 + 685 * (r - 1), 685);
    const std::string description = row.substr(419, 255);
    int t = -1, k = -1;
    ASSERT_EQ(std::sscanf(description.c_str(), "thread %d entry %d", &t, &k), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads && k >= 0 && k < kEach);
    ++seen[t * kEach + k];
    // The whole row is exactly what that one entry makes, its time aside.
    eventlog_model::Entry e{row.substr(42, 48), "1000", "Concurrent.cpp",
                            std::to_string(t * 100 + k),
                            "thread " + std::to_string(t) + " entry " + std::to_string(k)};
    EXPECT_EQ(row, eventlog_model::Row(e, r == total));
  }
  for (int i = 0; i < total; ++i) EXPECT_EQ(seen[i], 1) << "entry " << i;
  EXPECT_EQ(bytes.substr(618 + 685 * total, 685), eventlog_model::Row(std::nullopt, false));
}

}  // namespace
}  // namespace tl::kestrel::osdep
