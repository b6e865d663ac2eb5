// SPDX-License-Identifier: MIT
#include "osdep/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "OsServicesSupport.h"
#include "RegistryFixture.h"
#include "ThreadLocale.h"
#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"

namespace tl::kestrel::osdep {
namespace {

using exception::AccessDenied;
using exception::InvalidArgument;
using exception::ObjectAlreadyExists;
using exception::UntrustedFolder;
using testsupport::ExpectThrownAt;
using testsupport::IsFolder;
using testsupport::Narrow;
using testsupport::TempFolder;
using testsupport::Wide;

constexpr const char* kFile = "osdep\\path";

TEST(PathTest, FileNamePartUnderBothRules) {
  struct Row {
    PathStyle style;
    const char* path;
    const char* expected;
  } rows[] = {
      {PathStyle::Windows, "C:\\Apps\\host.exe", "host.exe"},
      {PathStyle::Windows, "host.exe", "host.exe"},
      {PathStyle::Windows, "C:", ""},
      {PathStyle::Windows, "AB:", ""},
      {PathStyle::Windows, "ABC:", "ABC:"},
      {PathStyle::Windows, "C:x", "C:x"},
      {PathStyle::Windows, "C:\\Apps\\", ""},
      {PathStyle::Windows, "dir/x.y/lib", "dir/x.y/lib"},
      {PathStyle::Windows, "", ""},
      {PathStyle::Posix, "/usr/lib/libx.so", "libx.so"},
      {PathStyle::Posix, "a\\b", "a\\b"},
      {PathStyle::Posix, "/usr/lib/", ""},
      {PathStyle::Posix, "C:", "C:"},
      {PathStyle::Posix, "name", "name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.expected, Narrow(FileNamePart(Wide(row.path), row.style)));
  }
#ifdef _WIN32
  EXPECT_EQ("b", Narrow(FileNamePart(Wide("C:\\a\\b"))));  // native rules: Windows' there
#else
  EXPECT_EQ("b", Narrow(FileNamePart(Wide("/a/b"))));  // native rules
#endif
}

TEST(PathTest, IsAbsolutePathUnderBothRules) {
  struct Row {
    PathStyle style;
    const char* path;
    bool expected;
  } rows[] = {
      {PathStyle::Windows, "C:\\x", true},  {PathStyle::Windows, "\\\\host\\share", true},
      {PathStyle::Windows, "ab:\\x", true}, {PathStyle::Windows, "\\x", false},
      {PathStyle::Windows, "C:x", false},   {PathStyle::Windows, "C:", false},
      {PathStyle::Windows, "1:\\x", false}, {PathStyle::Windows, "abc:\\x", false},
      {PathStyle::Windows, "x", false},     {PathStyle::Windows, "/x", false},
      {PathStyle::Windows, "", false},      {PathStyle::Posix, "/x", true},
      {PathStyle::Posix, "//x", true},      {PathStyle::Posix, "C:\\x", false},
      {PathStyle::Posix, "x/y", false},     {PathStyle::Posix, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.expected, IsAbsolutePath(Wide(row.path).c_str(), row.style));
  }
  EXPECT_FALSE(IsAbsolutePath(nullptr, PathStyle::Windows));
  EXPECT_FALSE(IsAbsolutePath(nullptr));
#ifdef _WIN32
  EXPECT_TRUE(IsAbsolutePath(Wide("C:\\var").c_str()));  // native rules: Windows' there
  EXPECT_FALSE(IsAbsolutePath(Wide("/var").c_str()));
#else
  EXPECT_TRUE(IsAbsolutePath(Wide("/var").c_str()));
#endif
}

TEST(PathTest, JoinPathUnderBothRules) {
  struct Row {
    PathStyle style;
    const char* first;
    const char* second;
    const char* expected;
  } rows[] = {
      {PathStyle::Windows, "C:\\A", "B", "C:\\A\\B"},
      {PathStyle::Windows, "C:\\A\\", "B", "C:\\A\\B"},
      {PathStyle::Windows, "C:\\A", "D:\\B", "D:\\B"},
      {PathStyle::Windows, "C:\\A", "\\\\h\\s", "\\\\h\\s"},
      {PathStyle::Windows, "", "B", "B"},
      {PathStyle::Windows, "C:\\A", "", "C:\\A\\"},
      {PathStyle::Windows, "C:\\A/", "B", "C:\\A/\\B"},
      {PathStyle::Posix, "/var/tmp", "Tessaline", "/var/tmp/Tessaline"},
      {PathStyle::Posix, "/var/tmp/", "x", "/var/tmp/x"},
      {PathStyle::Posix, "/var", "/etc", "/etc"},
      {PathStyle::Posix, "", "x", "x"},
      {PathStyle::Posix, "/a", "", "/a/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.first) + " + " + row.second);
    EXPECT_EQ(row.expected, Narrow(JoinPath(Wide(row.first), Wide(row.second), row.style)));
  }
}

// Records the walk of CreateDirectories; "existing" folders are reported as
// such, every other Make is recorded and then counts as existing. As in a file
// system, a folder named with a trailing separator is the same folder.
class RecordingOps : public DirectoryOps {
 public:
  explicit RecordingOps(std::vector<std::string> existing) : m_existing(std::move(existing)) {}
  bool IsFolder(const DLLWString& path) override {
    std::string text = Narrow(path);
    asked.push_back(text);
    if (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    for (const std::string& folder : m_existing)
      if (folder == text) return true;
    return false;
  }
  void Make(const DLLWString& path) override {
    made.push_back(Narrow(path));
    m_existing.push_back(Narrow(path));
  }
  std::vector<std::string> asked;
  std::vector<std::string> made;

 private:
  std::vector<std::string> m_existing;
};

TEST(PathTest, CreateDirectoriesWalksPrefixesUnderWindowsRules) {
  struct Row {
    const char* path;
    std::vector<std::string> existing;
    std::vector<std::string> made;
  } rows[] = {
      {"C:\\A\\B\\", {}, {"C:\\A", "C:\\A\\B"}},
      {"C:\\A\\B", {}, {"C:\\A"}},
      {"C:\\A\\B\\", {"C:\\A"}, {"C:\\A\\B"}},
      {"C:\\A\\B\\", {"C:\\A", "C:\\A\\B"}, {}},
      {"C:\\", {"C:\\"}, {}},
      {"C:\\A/B\\", {}, {"C:\\A/B"}},
      {"\\\\host\\share\\x\\", {"\\\\host\\share"}, {"\\\\host\\share\\x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    RecordingOps ops(row.existing);
    CreateDirectories(Wide(row.path).c_str(), PathStyle::Windows, ops);
    EXPECT_EQ(row.made, ops.made);
    for (const std::string& asked : ops.asked) EXPECT_NE("C:", asked) << "the drive is never tried";
  }
}

// A file system seen by CreateDirectories: each folder's kind, and the names
// that another process makes (or plants) just before this one's Make.
class RoadOps : public DirectoryOps {
 public:
  RoadOps(std::map<std::string, FolderKind> kinds, std::map<std::string, FolderKind> racing)
      : m_kinds(std::move(kinds)), m_racing(std::move(racing)) {}
  // Following links, as the unchecked part of the walk does.
  bool IsFolder(const DLLWString& path) override {
    const FolderKind kind = Inspect(path);
    return kind != FolderKind::Missing && kind != FolderKind::NotFolder;
  }
  FolderKind Inspect(const DLLWString& path) override {
    std::string text = Narrow(path);
    if (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    const auto found = m_kinds.find(text);
    return found == m_kinds.end() ? FolderKind::Missing : found->second;
  }
  void Make(const DLLWString& path) override {
    std::string text = Narrow(path);
    if (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    const auto racer = m_racing.find(text);
    if (racer != m_racing.end()) {
      m_kinds[text] = racer->second;
      throw ObjectAlreadyExists();
    }
    made.push_back(text);
    m_kinds[text] = FolderKind::Trusted;
  }
  std::vector<std::string> made;

 private:
  std::map<std::string, FolderKind> m_kinds;
  std::map<std::string, FolderKind> m_racing;
};

// A folder that another process makes at the same moment is looked at again
// and the walk goes on; only what is not a folder, or not to be trusted on
// the checked road (from "C:\\Pub" on), stops it.
TEST(PathTest, CreateDirectoriesGoesOnPastRacersAndStopsAtUntrustedFolders) {
  const std::string pub = "C:\\Pub";
  const std::string kestrel = "C:\\Pub\\Kestrel";
  const std::string logs = "C:\\Pub\\Kestrel\\Error Logs";
  constexpr FolderKind kOk = FolderKind::Trusted;
  struct Row {
    const char* name;
    std::map<std::string, FolderKind> kinds;
    std::map<std::string, FolderKind> racing;
    std::vector<std::string> made;
    int thrown;  // 0: nothing; 405: ObjectAlreadyExists; else the FolderKind + 1000
  } rows[] = {
      {"all missing", {}, {}, {"C:\\Pub", kestrel, logs}, 0},
      {"racer above the road", {}, {{pub, kOk}}, {kestrel, logs}, 0},
      {"racer on the road", {{pub, kOk}}, {{kestrel, kOk}}, {logs}, 0},
      {"racer makes the last folder", {{pub, kOk}}, {{logs, kOk}}, {kestrel}, 0},
      {"racer leaves a file", {{pub, kOk}}, {{kestrel, FolderKind::NotFolder}}, {}, 405},
      {"racer plants a link", {{pub, kOk}}, {{kestrel, FolderKind::Link}}, {}, 1003},
      {"file on the road", {{pub, kOk}, {kestrel, FolderKind::NotFolder}}, {}, {}, 405},
      {"link on the road", {{pub, kOk}, {kestrel, FolderKind::Link}}, {}, {}, 1003},
      {"another owner's folder", {{pub, FolderKind::OtherOwner}}, {}, {}, 1004},
      {"folder open to all", {{pub, kOk}, {kestrel, FolderKind::OpenToAll}}, {}, {}, 1005},
      {"last folder a link", {{pub, kOk}, {kestrel, kOk}, {logs, FolderKind::Link}}, {}, {}, 1003},
      {"link above the road is followed", {{"C:\\Up", FolderKind::Link}}, {}, {"C:\\Up\\Pub"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool up = std::string(row.name).find("above the road is") != std::string::npos;
    const std::string path = up ? "C:\\Up\\Pub\\" : logs + "\\";
    const std::size_t checkedFrom = up ? 6 : pub.size();
    RoadOps ops(row.kinds, row.racing);
    const DLLWString wide = Wide(path);
    const auto walk = [&] {
      CreateDirectories(wide.c_str(), PathStyle::Windows, ops, checkedFrom);
    };
    if (row.thrown == 0) {
      walk();
    } else if (row.thrown == 405) {
      ExpectThrownAt<ObjectAlreadyExists>(walk, kFile, 405);
    } else {
      const UntrustedFolder refused = ExpectThrownAt<UntrustedFolder>(walk, kFile, 560);
      EXPECT_EQ(static_cast<int>(refused.GetKind()) + 1000, row.thrown);
      EXPECT_EQ(std::string("Access denied: ") + Narrow(refused.GetPath()), refused.what());
    }
    EXPECT_EQ(row.made, ops.made);
  }
}

TEST(PathTest, CreateDirectoriesRefusesBadPaths) {
  struct Row {
    PathStyle style;
    const char* path;  // null for a null path
    std::int32_t line;
    std::vector<std::string> made;  // before the refusal
  } rows[] = {
      {PathStyle::Windows, nullptr, 495, {}},
      {PathStyle::Windows, "A\\B\\", 492, {}},
      {PathStyle::Windows, "\\A\\B\\", 492, {}},
      {PathStyle::Windows, "C:A\\", 492, {}},
      {PathStyle::Windows, "", 492, {}},
      {PathStyle::Windows, "C:\\A.\\B\\", 550, {}},
      {PathStyle::Windows, "C:\\A\\B.\\C\\", 550, {"C:\\A"}},
      {PathStyle::Posix, nullptr, 495, {}},
      {PathStyle::Posix, "rel/dir/", 492, {}},
      {PathStyle::Posix, "/a/./b/", 550, {"/a"}},
      {PathStyle::Posix, "/a/../", 550, {"/a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path != nullptr ? row.path : "(null)");
    RecordingOps ops({});
    const DLLWString path = Wide(row.path != nullptr ? row.path : "");
    ExpectThrownAt<InvalidArgument>(
        [&] { CreateDirectories(row.path != nullptr ? path.c_str() : nullptr, row.style, ops); },
        kFile, row.line);
    EXPECT_EQ(row.made, ops.made);
  }
}

TEST(PathTest, CreateDirectoriesMakesRealFolders) {
  TempFolder folder;
  const std::string deep = folder / "a/b/c/";
  CreateDirectories(Wide(deep).c_str());
  EXPECT_TRUE(IsFolder(folder / "a/b/c"));

  // Existing folders are left alone; a final part without a separator is not
  // a folder.
  CreateDirectories(Wide(folder / "a/b/c/d").c_str());
  EXPECT_TRUE(IsFolder(folder / "a/b/c"));
  EXPECT_FALSE(testsupport::Exists(folder / "a/b/c/d"));

  // A prefix that is a file reaches MakeDirectory.
  testsupport::WriteBytes(folder / "file", "x");
  ExpectThrownAt<ObjectAlreadyExists>(
      [&] { CreateDirectories(Wide(folder / "file/sub/").c_str()); }, kFile, 405);
}

TEST(PathTest, MakeDirectoryMapsErrors) {
  TempFolder folder;
  const std::string made = folder / "new";
  MakeDirectory(Wide(made).c_str());
  EXPECT_TRUE(IsFolder(made));

  ExpectThrownAt<ObjectAlreadyExists>([&] { MakeDirectory(Wide(made).c_str()); }, kFile, 405);

  const std::string orphan = folder / "missing/child";
  const AccessDenied missing =
      ExpectThrownAt<AccessDenied>([&] { MakeDirectory(Wide(orphan).c_str()); }, kFile, 407);
  EXPECT_EQ("Access denied: " + orphan, missing.what());

  // Any other failure: a parent that is a file (ENOTDIR).
  testsupport::WriteBytes(folder / "plain", "x");
  const std::string underFile = folder / "plain/child";
#ifdef _WIN32
  // Windows reports a parent that is a file as a missing path (ENOENT, line
  // 407); its "any other failure" is a name it refuses (EINVAL).
  ExpectThrownAt<AccessDenied>([&] { MakeDirectory(Wide(underFile).c_str()); }, kFile, 407);
  const std::string refused = folder / "bad<name";
  const AccessDenied other =
      ExpectThrownAt<AccessDenied>([&] { MakeDirectory(Wide(refused).c_str()); }, kFile, 414);
  EXPECT_EQ("Access denied: " + refused, other.what());
#else
  const AccessDenied other =
      ExpectThrownAt<AccessDenied>([&] { MakeDirectory(Wide(underFile).c_str()); }, kFile, 414);
  EXPECT_EQ("Access denied: " + underFile, other.what());
#endif
}

#ifndef _WIN32
// The folders made are 1777, as /tmp is, whatever the umask: every user may
// add a file, and only a file's owner may remove or rename it.
TEST(PathTest, MadeFoldersAreStickyAndOpenToAllWhateverTheUmask) {
  TempFolder folder;
  for (const mode_t umaskValue : {mode_t(0), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(umaskValue);
    const std::string made = folder / ("made-" + std::to_string(umaskValue));
    const mode_t old = ::umask(umaskValue);
    MakeDirectory(Wide(made).c_str());
    ::umask(old);
    struct stat status;
    ASSERT_EQ(0, ::stat(made.c_str(), &status));
    EXPECT_EQ(01777u, status.st_mode & 07777u);
  }
}

// The checked road as the file system shows it: a link, a folder open to
// all without the sticky bit and (as root) another user's folder are not
// followed, and nothing is made below them; sticky 1777 folders are.
TEST(PathTest, CheckedRoadRefusesLinksOpenFoldersAndOtherOwners) {
  TempFolder folder;
  ASSERT_EQ(0, ::mkdir((folder / "elsewhere").c_str(), 0700));
  ASSERT_EQ(0, ::symlink((folder / "elsewhere").c_str(), (folder / "link").c_str()));
  ASSERT_EQ(0, ::mkdir((folder / "open").c_str(), 0700));
  ASSERT_EQ(0, ::chmod((folder / "open").c_str(), 0777));
  ASSERT_EQ(0, ::mkdir((folder / "sticky").c_str(), 0700));
  ASSERT_EQ(0, ::chmod((folder / "sticky").c_str(), 01777));
  ASSERT_EQ(0, ::mkdir((folder / "theirs").c_str(), 0700));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown((folder / "theirs").c_str(), 65534, 65534));
  }
  struct Row {
    const char* start;
    FolderKind refused;  // Trusted: followed
  } rows[] = {
      {"link", FolderKind::Link},
      {"open", FolderKind::OpenToAll},
      {"sticky", FolderKind::Trusted},
      {"theirs", root ? FolderKind::OtherOwner : FolderKind::Trusted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string start = folder / row.start;
    const DLLWString road = Wide(start + "/Kestrel/Error Logs/");
    const auto walk = [&] { CreateDirectories(road.c_str(), start.size()); };
    if (row.refused == FolderKind::Trusted) {
      walk();
      EXPECT_TRUE(IsFolder(start + "/Kestrel/Error Logs"));
      continue;
    }
    const UntrustedFolder refused = ExpectThrownAt<UntrustedFolder>(walk, kFile, 560);
    EXPECT_EQ(row.refused, refused.GetKind());
    EXPECT_EQ(start, Narrow(refused.GetPath()));
    EXPECT_FALSE(testsupport::Exists(start + "/Kestrel"));
  }
  EXPECT_FALSE(testsupport::Exists(folder / "elsewhere/Kestrel"));
  if (!root) GTEST_SKIP() << "another user's folder needs root to make; the rest was checked";
}
#endif

#ifdef _WIN32
// A link to a folder (a reparse point) on the checked road is not followed;
// the user's own folder is.
TEST(PathTest, CheckedRoadRefusesAReparsePoint) {
  TempFolder folder;
  ASSERT_EQ(0, ::_mkdir((folder / "elsewhere").c_str()));
  const DLLWString target = Wide(folder / "elsewhere");
  const DLLWString link = Wide(folder / "link");
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no folder link can be made here (error " << ::GetLastError() << ")";
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    ::RemoveDirectoryW(link.c_str());
    GTEST_SKIP() << "this system does not show a folder link as a reparse point (Wine 8 does not)";
  }
  const DLLWString road = Wide(folder / "link/Kestrel/Error Logs/");
  const UntrustedFolder refused = ExpectThrownAt<UntrustedFolder>(
      [&] { CreateDirectories(road.c_str(), link.length()); }, kFile, 560);
  EXPECT_EQ(FolderKind::Link, refused.GetKind());
  EXPECT_FALSE(testsupport::Exists(folder / "elsewhere/Kestrel"));
  const DLLWString own = Wide(folder / "own/Kestrel/Error Logs/");
  CreateDirectories(own.c_str(), Wide(folder / "own").length());
  EXPECT_TRUE(IsFolder(folder / "own/Kestrel/Error Logs"));
  ::RemoveDirectoryW(link.c_str());
}
#endif

class PublicAppDataFolderTest : public testsupport::RegistryStoreTest {};

TEST_F(PublicAppDataFolderTest, InstallerSettingAsStoredElseVarTmp) {
  const std::string key = std::string(testsupport::kHeader5) +
                          "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Installer]\r\n";
  struct Row {
    const char* name;
    std::string file;  // empty: no store file at all
    const char* expected;
  } rows[] = {
      {"no setting", "", "/var/tmp/Tessaline"},
      {"setting", key + "\"TLPUBAPPDATADIR\"=\"/srv/tl/\"\r\n", "/srv/tl/"},
      {"expandable setting", key + "\"TLPUBAPPDATADIR\"=hex(2):2f,00,78,00,00,00\r\n", "/x"},
      {"key without the value", key, "/var/tmp/Tessaline"},
      {"value of another type", key + "\"TLPUBAPPDATADIR\"=dword:1\r\n", "/var/tmp/Tessaline"},
      {"malformed store", key + "\"TLPUBAPPDATADIR\"=\"/srv\r\n", "/var/tmp/Tessaline"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
#ifdef _WIN32
    // Windows: the registry holds no file that could be malformed.
    if (std::string(row.name) == "malformed store") continue;
#endif
    if (!row.file.empty()) WriteMachineFile("installer.reg", row.file);
    const std::string folder = Narrow(GetPublicAppDataFolder());
#ifdef _WIN32
    // Windows: the shell's common application-data folder, wherever this
    // system keeps it, joined with "Tessaline".
    if (std::string(row.expected) == "/var/tmp/Tessaline") {
      const std::string suffix = "\\Tessaline";
      ASSERT_GT(folder.size(), suffix.size()) << folder;
      EXPECT_EQ(suffix, folder.substr(folder.size() - suffix.size()));
      const std::string shell = folder.substr(0, folder.size() - suffix.size());
      EXPECT_TRUE(IsAbsolutePath(Wide(shell).c_str())) << shell;
      EXPECT_TRUE(IsFolder(shell)) << shell;
      continue;
    }
#endif
    EXPECT_EQ(row.expected, folder);
  }
}

#ifndef _WIN32
// A setting beyond ASCII is read wide: under the C locale, where code page 0
// is plain ASCII, it keeps its characters instead of turning them into '?'.
TEST_F(PublicAppDataFolderTest, NonAsciiSettingKeepsItsCharactersInTheCLocale) {
  WriteMachineFile("installer.reg",
                   std::string(testsupport::kHeader5) +
                       "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Installer]\r\n"
                       "\"TLPUBAPPDATADIR\"=\"/srv/Donn\xC3\xA9"
                       "es\"\r\n");
  testsupport::ThreadLocale locale("C");
  ASSERT_TRUE(locale.ok());
  const DLLWString folder = GetPublicAppDataFolder();
  EXPECT_EQ(std::u16string(u"/srv/Donn\u00E9es"), std::u16string(folder.c_str(), folder.length()));
}
#endif

}  // namespace
}  // namespace tl::kestrel::osdep
