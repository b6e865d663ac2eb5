#pragma once

// Helpers shared by the tests of the operating-system services: throwaway
// folders, whole-file reads and writes, text conversions and a check of an
// exception's class, file and line.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"

namespace tl::kestrel::testsupport {

// A fresh folder below TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tl-osdep-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
  }
  ~TempFolder() {
    const std::string command = "rm -rf '" + m_path + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << m_path;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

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
  return ::lstat(path.c_str(), &status) == 0;
}

// ASCII or UTF-8 test text as a wide string (through code page 0, which is
// the C locale's ASCII in these tests: keep the text ASCII).
inline DLLWString Wide(const std::string& text) { return DLLWString(text.c_str()); }
inline std::string Narrow(const DLLWString& text) { return DLLString(text).c_str(); }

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
