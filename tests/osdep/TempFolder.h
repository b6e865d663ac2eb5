// SPDX-License-Identifier: MIT
#pragma once

// A throwaway folder for tests: created fresh below the user's temporary
// folder and removed with everything in it when the object goes away. A
// folder that cannot be made is a test failure; one that cannot be removed is
// too, unless the test asks for best-effort removal (a test that leaves a file
// open on purpose, as a crashed writer would, cannot have it removed on
// Windows).

#include <gtest/gtest.h>
#ifdef _WIN32
#include <direct.h>

#include <filesystem>
#include <system_error>

#include "osdep/win32/WindowsSupport.h"
#else
#include <stdlib.h>
#endif

#include <cstdlib>
#include <string>

namespace tl::kestrel::testsupport {

enum class Removal { Checked, BestEffort };

#ifdef _WIN32
// Windows: a fresh folder below the user's temporary folder (GetTempPathA).
// Names are joined with backslashes, the only separator the library's Windows
// path rules know, and the forward slashes of a name given as "a/b/c" become
// backslashes too.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tl-osdep-", Removal removal = Removal::Checked)
      : m_removal(removal) {
    char base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof base, base);
    std::string root = length > 0 && length < sizeof base ? std::string(base, length) : ".\\";
    static unsigned s_count = 0;
    for (unsigned attempt = 0; attempt < 1000 && m_path.empty(); ++attempt) {
      const std::string candidate =
          root + prefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++s_count);
      if (::_mkdir(candidate.c_str()) == 0) m_path = candidate;
    }
    if (m_path.empty()) ADD_FAILURE() << "could not create a folder below " << root;
  }
  ~TempFolder() {
    if (m_path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    if (error && m_removal == Removal::Checked)
      ADD_FAILURE() << "could not remove " << m_path << ": " << error.message();
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  std::string File(std::string name) const {
    for (char& c : name)
      if (c == '/') c = '\\';
    return m_path + "\\" + name;
  }
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string m_path;
  Removal m_removal;
};
#else
// A fresh folder below TMPDIR (or /tmp).
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tl-osdep-", Removal removal = Removal::Checked)
      : m_removal(removal) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
    // On failure the path stays the unmade pattern, so that nothing is
    // written to a folder the test does not own.
    m_made = ::mkdtemp(&pattern[0]) != nullptr;
    if (!m_made) ADD_FAILURE() << "could not create " << pattern;
    m_path = pattern;
  }
  ~TempFolder() {
    if (!m_made) return;
    const std::string command = "rm -rf '" + m_path + "'";
    if (std::system(command.c_str()) != 0 && m_removal == Removal::Checked)
      ADD_FAILURE() << "could not remove " << m_path;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string m_path;
  Removal m_removal;
  bool m_made = false;
};
#endif

}  // namespace tl::kestrel::testsupport
