// SPDX-License-Identifier: MIT
#pragma once

// Helpers shared by the tests of the operating-system services: throwaway
// folders (TempFolder.h), whole-file reads and writes, text conversions and a check of an
// exception's class, file and line.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>

#include "osdep/win32/WindowsSupport.h"
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "TempFolder.h"
#include "osdep/DLLString.h"
#include "osdep/Exception.h"

#ifdef _WIN32
// Windows: the C runtime's mkdir takes no permission bits (the tests' folders
// need none there).
inline int mkdir(const char* path, int /*mode*/) { return ::_mkdir(path); }
#endif

namespace tl::kestrel::testsupport {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool IsFolder(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

inline bool Exists(const std::string& path) {
  struct stat status;
#ifdef _WIN32
  return ::stat(path.c_str(), &status) == 0;  // Windows: no symbolic links to look through
#else
  return ::lstat(path.c_str(), &status) == 0;
#endif
}

// The names in `folder` (files, folders and links alike), sorted.
inline std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

// True when `text` is well-formed UTF-8.
inline bool IsUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = s[i];
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// ASCII or UTF-8 test text as a wide string (through code page 0, which is
// the C locale's ASCII in these tests: keep the text ASCII).
inline DLLWString Wide(const std::string& text) { return DLLWString(text.c_str()); }
inline std::string Narrow(const DLLWString& text) { return DLLString(text).c_str(); }

// Checks an error's message against Windows' own English words for its
// number, which the Linux stand-ins give exactly.
inline void ExpectSystemText(const char* windowsWords, const char* what) {
  ASSERT_NE(nullptr, what);
#ifdef _WIN32
  // Windows: the words are the system's own (Wine's differ from Windows', and
  // a localised Windows answers in its language), so only the shape is
  // checked: a text was found and lost its closing full stop and line end.
  (void)windowsWords;
  const std::string text = what;
  EXPECT_FALSE(text.empty());
  EXPECT_NE("Unknown error", text);
  EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << text;
  EXPECT_NE('.', text.back()) << text;
#else
  EXPECT_STREQ(windowsWords, what);
#endif
}

// Runs `action`, which must throw E; checks the throw site and returns a copy.
template <class E>
E ExpectThrownAt(const std::function<void()>& action, const char* file, std::int32_t line) {
  try {
    action();
  } catch (const E& caught) {
    EXPECT_STREQ(file, caught.GetSourceFile());
    EXPECT_EQ(line, caught.GetSourceLine());
    return caught;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "threw another exception: " << other.what();
    throw;
  }
  ADD_FAILURE() << "threw nothing; expected a throw from " << file << " line " << line;
  throw std::logic_error("nothing thrown");
}

}  // namespace tl::kestrel::testsupport
