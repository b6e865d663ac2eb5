// SPDX-License-Identifier: MIT
#pragma once

// A throwaway registry store per test: TESSALINE_REGISTRY_ROOT points at a
// fresh folder with machine/ and user/ below it, and is restored afterwards.
// On Windows the store is the registry itself, redirected to a throwaway key
// (WindowsRegistryImport.h).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OsServicesSupport.h"
#ifdef _WIN32
#include "WindowsRegistryImport.h"
#else
#include "osdep/posix/RegistryFolder.h"
#endif

namespace tl::kestrel::testsupport {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    Set(name, value);
  }
  ~ScopedEnvironment() { Set(m_name, m_old ? m_old->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");  // an empty value removes it
#else
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
#endif
  }

  const char* m_name;
  std::optional<std::string> m_old;
};

#ifdef _WIN32
// Windows: the "files" are imported into the throwaway registry at once, in
// the order they are written; writing a file of the same name again first
// deletes the keys it named before, as replacing the file would.
class RegistryStoreTest : public ::testing::Test {
 protected:
  void WriteMachineFile(const std::string& name, const std::string& text) {
    Write("machine/" + name, text);
  }
  void WriteUserFile(const std::string& name, const std::string& text) {
    Write("user/" + name, text);
  }

 private:
  void Write(const std::string& file, const std::string& text) {
    m_registry.Delete(m_files[file]);
    m_files[file] = m_registry.Import(text);
  }

  ThrowawayRegistry m_registry;
  std::map<std::string, std::vector<ThrowawayRegistry::NamedKey>> m_files;
};
#else
class RegistryStoreTest : public ::testing::Test {
 protected:
  RegistryStoreTest() : m_root("TESSALINE_REGISTRY_ROOT", m_folder.path().c_str()) {
    mkdir(MachineFolder().c_str(), 0755);
    mkdir(UserFolder().c_str(), 0755);
  }

  std::string MachineFolder() const { return m_folder / "machine"; }
  std::string UserFolder() const { return m_folder / "user"; }

  void WriteMachineFile(const std::string& name, const std::string& text) {
    WriteBytes(MachineFolder() + "/" + name, text);
  }
  void WriteUserFile(const std::string& name, const std::string& text) {
    WriteBytes(UserFolder() + "/" + name, text);
  }

 private:
  TempFolder m_folder;
  ScopedEnvironment m_root;
};
#endif

#ifndef _WIN32
// Moves the store's clock past the time in which changed files count as
// fresh (read again at every open, as their times may be too coarse to show
// a further change), for the life of the object: the files written so far
// count as settled.
class SettledStoreClock {
 public:
  SettledStoreClock() { platform::store::AdvanceStoreClock(3); }
  ~SettledStoreClock() { platform::store::AdvanceStoreClock(-3); }
  SettledStoreClock(const SettledStoreClock&) = delete;
  SettledStoreClock& operator=(const SettledStoreClock&) = delete;
};
#endif

constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00\r\n\r\n";

}  // namespace tl::kestrel::testsupport
