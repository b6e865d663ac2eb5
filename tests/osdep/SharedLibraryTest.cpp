// SPDX-License-Identifier: MIT
#include "osdep/SharedLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>

#include "OsServicesSupport.h"
#include "ThreadLocale.h"
#include "osdep/OSException.h"

#ifndef TL_TEST_MODULE_DIR
#error "the build gives the folder of the test modules"
#endif

namespace tl::kestrel::osdep {
namespace {

using testsupport::ExpectThrownAt;
using testsupport::Narrow;
using testsupport::TempFolder;
using testsupport::Wide;

constexpr const char* kFile = "osdep\\SharedLibrary";
using IntFunction = int (*)();

#ifdef _WIN32
// Windows: the modules are DLLs in test-modules beside the folder of this
// program (bin), named by a Windows path, which the loader wants with
// backslashes.
constexpr const char* kSuffix = ".dll";

std::string ModulePath(const char* name) {
  char program[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, program, sizeof program);
  std::string folder(program, length < sizeof program ? length : 0);
  for (int up = 0; up < 2 && !folder.empty(); ++up) folder.erase(folder.find_last_of('\\'));
  return folder + "\\test-modules\\" + name;
}

// True while the module at `path` is loaded in this process.
bool IsLoaded(const std::string& path) { return ::GetModuleHandleA(path.c_str()) != nullptr; }

// Drops one load of the module at `path`, as the library's FreeLibrary would.
void DropOneLoad(const std::string& path) {
  HMODULE handle = ::GetModuleHandleA(path.c_str());
  ASSERT_NE(nullptr, handle);
  ::FreeLibrary(handle);
}
#else
constexpr const char* kSuffix = ".so";

std::string ModulePath(const char* name) { return std::string(TL_TEST_MODULE_DIR) + "/" + name; }

// True while the module at `path` is loaded in this process.
bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Drops one load of the module at `path`.
void DropOneLoad(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, handle);
  dlclose(handle);
  dlclose(handle);
}
#endif

std::string ModuleFile(const char* name) { return ModulePath(name) + kSuffix; }

TEST(SharedLibraryTest, NormalisesTheLastComponentUnderBothRules) {
  struct Row {
    PathStyle style;
    const char* name;
    const char* expected;
  } rows[] = {
      {PathStyle::Windows, "mpr", "mpr.dll"},
      {PathStyle::Windows, "mpr.dll", "mpr.dll"},
      {PathStyle::Windows, "C:\\dir.x\\lib", "C:\\dir.x\\lib.dll"},
      {PathStyle::Windows, "dir.x/lib", "dir.x/lib"},  // the slash does not separate
      {PathStyle::Windows, "name.", "name."},
      {PathStyle::Windows, "C:", "C:"},
      {PathStyle::Windows, "C:\\dir\\", "C:\\dir\\"},
      {PathStyle::Windows, "", ""},
      {PathStyle::Posix, "mpr", "mpr.so"},
      {PathStyle::Posix, "libm.so.6", "libm.so.6"},
      {PathStyle::Posix, "/opt/dir.x/lib", "/opt/dir.x/lib.so"},
      {PathStyle::Posix, "dir.x\\lib", "dir.x\\lib"},
      {PathStyle::Posix, "name.", "name."},
      {PathStyle::Posix, "/opt/dir/", "/opt/dir/"},
      {PathStyle::Posix, "C:", "C:.so"},
      {PathStyle::Posix, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, Narrow(NormalizeLibraryName(Wide(row.name), row.style)));
  }
}

TEST(SharedLibraryTest, LoadsByNameWithoutSuffixAndFindsEntryPoints) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide loader" : "narrow loader");
    SharedLibrary a(Wide(ModulePath("tl_test_module_a")), true, wide);
    EXPECT_EQ(ModuleFile("tl_test_module_a"), Narrow(a.GetName()));
    ASSERT_TRUE(a.IsLoaded());
    auto narrow = reinterpret_cast<IntFunction>(a.GetSymbol(DLLString("tl_module_name"), false));
    auto wideName = reinterpret_cast<IntFunction>(a.GetSymbol(Wide("tl_module_name"), true));
    ASSERT_NE(nullptr, narrow);
    EXPECT_EQ(narrow, wideName);
    EXPECT_EQ('A', narrow());
    // A literal name, narrow or wide, finds the same entry point.
    EXPECT_EQ(narrow, reinterpret_cast<IntFunction>(a.GetSymbol("tl_module_name", false)));
    EXPECT_EQ(narrow, reinterpret_cast<IntFunction>(a.GetSymbol(TL_W("tl_module_name"), false)));
    EXPECT_EQ(nullptr, a.GetSymbol("tl_no_such_entry", true));

    SharedLibrary b(Wide(ModuleFile("tl_test_module_b")), true, wide);
    auto other = reinterpret_cast<IntFunction>(b.GetSymbol(DLLString("tl_module_name"), false));
    EXPECT_EQ('B', other());
  }
}

TEST(SharedLibraryTest, OnlyTheLastComponentDecidesTheSuffix) {
  TempFolder folder;
  ASSERT_EQ(0, mkdir((folder / "dir.x").c_str(), 0755));
  testsupport::WriteBytes(folder / (std::string("dir.x/lib") + kSuffix),
                          testsupport::ReadBytes(ModuleFile("tl_test_module_b")));
  SharedLibrary library(Wide(folder / "dir.x/lib"), true, false);
  ASSERT_TRUE(library.IsLoaded());
  auto name = reinterpret_cast<IntFunction>(library.GetSymbol(DLLString("tl_module_name"), false));
  EXPECT_EQ('B', name());
}

#ifndef _WIN32
// Both loaders name the file in code page 0, the codeset of the thread's
// locale: under UTF-8 a folder named beyond ASCII is found; under plain ASCII
// its name turns into '?' and nothing loads.
TEST(SharedLibraryTest, BothLoadersNameTheFileInCodePageZero) {
  TempFolder folder;
  ASSERT_EQ(0, mkdir((folder / "caf\xC3\xA9").c_str(), 0755));
  testsupport::WriteBytes(folder / "caf\xC3\xA9/lib.so",
                          testsupport::ReadBytes(ModuleFile("tl_test_module_b")));
  const DLLWString name = Wide(folder.path()) + DLLWString(TL_W("/caf\u00E9/lib"));
  struct Row {
    const char* locale;
    bool loads;
  };
  for (const Row& row : {Row{"C.UTF-8", true}, Row{"C", false}}) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(std::string(row.locale) + (wide ? ", wide loader" : ", narrow loader"));
      testsupport::ThreadLocale locale(row.locale);
      ASSERT_TRUE(locale.ok());
      SharedLibrary library(name, true, wide);
      ASSERT_EQ(row.loads, library.IsLoaded());
      if (!row.loads) continue;
      auto entry =
          reinterpret_cast<IntFunction>(library.GetSymbol(DLLString("tl_module_name"), false));
      EXPECT_EQ('B', entry());
    }
  }
}
#endif

TEST(SharedLibraryTest, NothingLoadedIsReportedAtTheFirstLookUp) {
  for (const char* name : {"", "/nonexistent/folder/libnothing"}) {
    SCOPED_TRACE(name);
    SharedLibrary library(Wide(name), true, false);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(nullptr, library.GetSymbol(DLLString("anything"), true));
    const WinError error = ExpectThrownAt<WinError>(
        [&] { library.GetSymbol(DLLString("anything"), false); }, kFile, 157);
    EXPECT_STREQ("library not loaded", error.what());
    EXPECT_EQ(9999, error.GetOSErrorCode());
  }
}

// The loader's own reason for a load that failed stays to be asked for.
TEST(SharedLibraryTest, LastLoadFailureKeepsTheLoadersReason) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    SharedLibrary library(Wide("/nonexistent/folder/libnothing"), true, wide);
    ASSERT_FALSE(library.IsLoaded());
    const WinError failure = LastLoadFailure();
#ifdef _WIN32
    EXPECT_NE(0, failure.GetOSErrorCode());
    EXPECT_STRNE("", failure.what());
#else
    EXPECT_EQ(126, failure.GetOSErrorCode());
    EXPECT_NE(nullptr, std::strstr(failure.what(), "libnothing.so")) << failure.what();
#endif
  }
}

TEST(SharedLibraryTest, MissingEntryPointIsNullOrError127) {
  SharedLibrary a(Wide(ModulePath("tl_test_module_a")), true, false);
  EXPECT_EQ(nullptr, a.GetSymbol(DLLString("tl_no_such_entry"), true));
  EXPECT_EQ(nullptr, a.GetSymbol(Wide("tl_no_such_entry"), true));
  // An entry point of a library it depends on is not its own.
  EXPECT_EQ(nullptr, a.GetSymbol(DLLString("malloc"), true));
  const WinError error =
      ExpectThrownAt<WinError>([&] { a.GetSymbol(Wide("tl_no_such_entry"), false); }, kFile, 167);
  EXPECT_EQ(127, error.GetOSErrorCode());
#ifdef _WIN32
  // Windows: the system's own text for error 127, which names no symbol.
  testsupport::ExpectSystemText("The specified procedure could not be found", error.what());
#else
  EXPECT_NE(nullptr, std::strstr(error.what(), "tl_no_such_entry")) << error.what();
  const WinError dependency =
      ExpectThrownAt<WinError>([&] { a.GetSymbol(Wide("malloc"), false); }, kFile, 167);
  EXPECT_EQ(127, dependency.GetOSErrorCode());
  EXPECT_NE(nullptr, std::strstr(dependency.what(), "malloc")) << dependency.what();
#endif
}

TEST(SharedLibraryTest, UnloadsOnlyWhenAsked) {
  const std::string path = ModuleFile("tl_test_module_a");
  ASSERT_FALSE(IsLoaded(path));
  {
    SharedLibrary kept(Wide(path), false, false);
    auto count = reinterpret_cast<IntFunction>(kept.GetSymbol(DLLString("tl_module_count"), false));
    EXPECT_EQ(1, count());
  }
  EXPECT_TRUE(IsLoaded(path)) << "left loaded";
  {
    SharedLibrary again(Wide(path), true, false);
    auto count =
        reinterpret_cast<IntFunction>(again.GetSymbol(DLLString("tl_module_count"), false));
    EXPECT_EQ(2, count()) << "the same loaded copy";
  }
  // The kept load still holds one reference; drop it, then a load that
  // unloads on destruction leaves nothing behind.
  DropOneLoad(path);
  ASSERT_FALSE(IsLoaded(path));
  {
    SharedLibrary unloaded(Wide(path), true, false);
    auto count =
        reinterpret_cast<IntFunction>(unloaded.GetSymbol(DLLString("tl_module_count"), false));
    EXPECT_EQ(1, count()) << "a fresh copy";
  }
  EXPECT_FALSE(IsLoaded(path));
}

}  // namespace
}  // namespace tl::kestrel::osdep
