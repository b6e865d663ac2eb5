// SPDX-License-Identifier: MIT
#include "tests/variable/PageHarness.h"

#include <QDir>
#include <QFile>

#include "osdep/internal/ReleaseAssertTesting.h"

namespace tl::testing {

namespace {

// Collects message box texts in one process-wide list while a CapturedAssertions object lives. Its
// constructor writes the registry setting, empties the list and installs Capture; its destructor
// uninstalls the presenter. Overlapping objects would share the list, and the first destroyed
// would end capture for both.
std::mutex g_mutex;
std::vector<std::string> g_texts;

std::int32_t Capture(void*, const char* text, const char*, std::uint32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null text still counts as one entry, stored as an empty string.
  g_texts.emplace_back(text != nullptr ? text : "");
  return 1;
}

// Mode 1: each release assertion is shown in a message box.
constexpr char kShowAssertions[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n"
    "\"ShowReleaseAsserts\"=dword:00000001\r\n";

}  // namespace

CapturedAssertions::CapturedAssertions() {
#ifdef _WIN32
  m_registry.Import(kShowAssertions);
#else
  // qgetenv gives an empty array for both unset and empty, so this flag tells the destructor which
  // to restore.
  m_hadRoot = qEnvironmentVariableIsSet("TESSALINE_REGISTRY_ROOT");
  m_previousRoot = qgetenv("TESSALINE_REGISTRY_ROOT");
  QDir(m_registry.path()).mkpath(QStringLiteral("machine"));
  QFile settings(m_registry.filePath(QStringLiteral("machine/assertions.reg")));
  if (settings.open(QIODevice::WriteOnly)) settings.write(kShowAssertions);
  qputenv("TESSALINE_REGISTRY_ROOT", m_registry.path().toLocal8Bit());
#endif
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.clear();
  }
  kestrel::osdep::testing::SetMessageBoxPresenter(&Capture);
}

CapturedAssertions::~CapturedAssertions() {
  kestrel::osdep::testing::SetMessageBoxPresenter(nullptr);
#ifndef _WIN32
  // Runs before m_registry is destroyed, so the variable stops naming the temporary directory
  // before its removal.
  if (m_hadRoot) {
    qputenv("TESSALINE_REGISTRY_ROOT", m_previousRoot);
  } else {
    qunsetenv("TESSALINE_REGISTRY_ROOT");
  }
#endif
}

std::vector<std::string> CapturedAssertions::Texts() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_texts;
}

}  // namespace tl::testing
