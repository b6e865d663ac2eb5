// SPDX-License-Identifier: MIT
// What only the built module can show: its dynamic symbol table and its
// module-wide title, translated when first asked for and then kept.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <string>

#include "host/PluginModule.h"
#include "osdep/testing/FailAllocation.h"
#include "tests/variable/QtPrinters.h"

namespace tl::testing {
namespace {

// Windows: the export table is read by objdump from outside the program
// (tests/CMakeLists.txt), since a program under Wine cannot start the
// Linux tools; the check is the same: GetInterface and nothing else.
#ifndef _WIN32
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<cannot run>";
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return status == 0 ? output : "<failed: " + output + ">";
}

TEST(Module, ExportsOnlyGetInterface) {
  const std::string table =
      RunCommand(std::string("'") + TL_NM + "' -D --defined-only --format=posix '" +
                 TL_INITIALVALUE_MODULE + "'");
  // One line per symbol: name, type, value, size.
  EXPECT_EQ(table.substr(0, table.find(' ')), "GetInterface") << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1) << table;
}
#endif

class GermanTitles final : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int) const override {
    if (std::string(context) == "QObject" && std::string(source) == "Initial Value" &&
        disambiguation == nullptr) {
      return QStringLiteral("Anfangswert");
    }
    return QString();
  }
  bool isEmpty() const override { return false; }
};

QString Title(const variable::dialog::QtPage& page) {
  const auto& title = page.GetTitle();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(title.c_str()),
                            static_cast<int>(title.length()));
}

TEST(Module, TitleIsTranslatedOnceAndThenKept) {
  // A copy of the module under another name loads as a module of its own,
  // whose title nobody has asked for yet.
  QTemporaryDir folder;
  const QString copy = folder.filePath(QStringLiteral("initialvalue-copy.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TL_INITIALVALUE_MODULE), copy));
  host::PluginModule module(copy.toStdString());
  GermanTitles german;
  QCoreApplication::installTranslator(&german);
  host::PageReference page(module.CreatePage());
  EXPECT_EQ(Title(*page.get()), QStringLiteral("Anfangswert"));
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(Title(*page.get()), QStringLiteral("Anfangswert"));
  host::PageReference another(module.CreatePage());
  EXPECT_EQ(Title(*another.get()), QStringLiteral("Anfangswert"));
  // The path is never translated.
  const auto& path = another->GetPath();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(path[0].c_str())),
            QStringLiteral("Initial Value"));
}

// A title or path whose first build runs out of memory is not kept half
// built: the call throws, and the next call builds it afresh. Each module-safe
// allocation of the build is refused in turn, each time in a fresh copy of the
// module, where nothing is built yet, until the build needs no more.
TEST(Module, FailedFirstBuildOfTitleOrPathIsTriedAgain) {
  for (const bool title : {true, false}) {
    SCOPED_TRACE(title ? "title" : "path");
    int failedBuilds = 0;
    for (std::uint32_t refused = 1; refused <= 16; ++refused) {
      SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
      QTemporaryDir folder;
      const QString copy = folder.filePath(QStringLiteral("initialvalue-retry.so"));
      ASSERT_TRUE(QFile::copy(QStringLiteral(TL_INITIALVALUE_MODULE), copy));
      host::PluginModule module(copy.toStdString());
      host::PageReference page(module.CreatePage());
      bool threw = false;
      {
        kestrel::testing::AllocationFailureScope refuse(refused);
        try {
          if (title) {
            page->GetTitle();
          } else {
            page->GetPath();
          }
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      EXPECT_EQ(Title(*page.get()), QStringLiteral("Initial Value"));
      const auto& path = page->GetPath();
      ASSERT_EQ(path.size(), 1u);
      EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(path[0].c_str()),
                                   static_cast<int>(path[0].length())),
                QStringLiteral("Initial Value"));
      if (!threw) break;
      ++failedBuilds;
    }
    EXPECT_GT(failedBuilds, 0);  // the build did meet a refused allocation
  }
}

TEST(Module, LoadingAMissingModuleNamesIt) {
  try {
    host::PluginModule missing("/nonexistent/initialvalue.so");
    ADD_FAILURE() << "loaded a module that does not exist";
  } catch (const host::PluginError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/initialvalue.so"), std::string::npos);
  }
}

}  // namespace
}  // namespace tl::testing
