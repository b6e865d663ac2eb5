#pragma once

// A throwaway registry store per test: TESSALINE_REGISTRY_ROOT points at a
// fresh folder with machine/ and user/ below it, and is restored afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "OsServicesSupport.h"

namespace tl::kestrel::testsupport {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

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

constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00\r\n\r\n";

}  // namespace tl::kestrel::testsupport
