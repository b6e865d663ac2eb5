// SPDX-License-Identifier: MIT
// The stand-in host's variable file: what it reads, and that a save writes
// back only what the variable changed, every other byte as it was.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "host/VariableFile.h"

namespace tl::testing {
namespace {

using host::HostFeatureCatalog;
using host::HostVariable;
using host::VariableFile;
using host::VariableFileError;

class VariableFileTest : public ::testing::Test {
 protected:
  QString Write(const QByteArray& text) {
    const QString path = m_folder.filePath(QStringLiteral("variable.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(text), text.size());
    return path;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  QTemporaryDir m_folder;
  HostFeatureCatalog m_catalog;
};

// Unknown members in their order, spacing, escapes, texts and names outside
// Latin-1 (two of which would both be "?" as 8-bit names): a file written
// by hand or by another tool.
const QByteArray kForeignFile =
    "{ \"comment\": \"Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC\", \"name\": \"Tank\\u00e9\",\n"
    "  \"dataType\": 1, \"limits\": {\"low\": [0, 1e3, null], \"high\": true},\n"
    "  \"properties\": {\"\xCE\xA9\": \"omega \xE2\x82\xAC\", \"\xE2\x82\xAC\": \"euro\",\n"
    "     \"Note\": \"\xE2\x9C\x93 \\\"ok\\\"\", \"Initial Value:Value\": \"72.800000\"},\n"
    "  \"enabledFeatures\": [\"Alarm\\u2122\", \"Initial Value\"], \"z\": 7 }\n";

TEST_F(VariableFileTest, UnchangedVariableIsWrittenBackByteForByte) {
  const QString path = Write(kForeignFile);
  VariableFile file(path);
  HostVariable variable(m_catalog);
  file.Load(variable);
  EXPECT_EQ(variable.name, "Tank\xC3\xA9");
  EXPECT_EQ(variable.properties.size(), 2u);  // the names outside Latin-1 stay in the file
  EXPECT_EQ(variable.properties["Note"], "? \"ok\"");
  EXPECT_EQ(variable.properties["Initial Value:Value"], "72.800000");
  file.Save(variable);
  EXPECT_EQ(Read(path), kForeignFile);

  // With a byte-order mark first, as some editors write it.
  const QByteArray marked = "\xEF\xBB\xBF" + kForeignFile;
  VariableFile markedFile(Write(marked));
  markedFile.Load(variable);
  variable.typeCode = 11;
  markedFile.Save(variable);
  QByteArray expected = marked;
  EXPECT_EQ(Read(path), expected.replace("\"dataType\": 1,", "\"dataType\": 11,"));
}

// Each change rewrites its own member in place, as 8-bit (Latin-1) text.
TEST_F(VariableFileTest, OnlyWhatChangedIsRewritten) {
  struct Row {
    const char* what;
    void (*change)(HostVariable&, HostFeatureCatalog&);
    QByteArray from;
    QByteArray to;
  };
  const Row rows[] = {
      {"value",
       [](HostVariable& v, HostFeatureCatalog&) {
         v.properties["Initial Value:Value"] =
             "\xFC"
             "ber 5";
       },
       "\"Initial Value:Value\": \"72.800000\"",
       "\"Initial Value:Value\": \"\xC3\xBC"
       "ber 5\""},
      {"data type", [](HostVariable& v, HostFeatureCatalog&) { v.typeCode = 11; },
       "\"dataType\": 1,", "\"dataType\": 11,"},
      {"feature disabled",
       [](HostVariable& v, HostFeatureCatalog& c) { v.DisableFeature(c.Find(u"Initial Value")); },
       "[\"Alarm\\u2122\", \"Initial Value\"]", "[\"Alarm\xE2\x84\xA2\"]"},
      {"new property", [](HostVariable& v, HostFeatureCatalog&) { v.properties["Added"] = "1"; },
       "\"72.800000\"}", "\"72.800000\", \"Added\": \"1\"}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const QString path = Write(kForeignFile);
    VariableFile file(path);
    HostVariable variable(m_catalog);
    file.Load(variable);
    row.change(variable, m_catalog);
    file.Save(variable);
    QByteArray expected = kForeignFile;
    ASSERT_EQ(expected.count(row.from), 1);
    expected.replace(row.from, row.to);
    EXPECT_EQ(Read(path), expected);

    // What was saved reads back, and a second save changes nothing more.
    HostVariable again(m_catalog);
    VariableFile(path).Load(again);
    EXPECT_EQ(again.properties, variable.properties);
    EXPECT_EQ(again.typeCode, variable.typeCode);
    EXPECT_EQ(again.features, variable.features);
    file.Save(variable);
    EXPECT_EQ(Read(path), expected);
  }
}

// Members the file lacks are added in the file's own spacing.
TEST_F(VariableFileTest, MissingMembersAreAdded) {
  const QString path = Write("{\n    \"name\": \"A\",\n    \"dataType\": 10\n}\n");
  VariableFile file(path);
  HostVariable variable(m_catalog);
  file.Load(variable);
  variable.properties["Initial Value:Value"] = "True";
  variable.EnableFeature(m_catalog.Find(u"Initial Value"));
  file.Save(variable);
  EXPECT_EQ(Read(path),
            "{\n    \"name\": \"A\",\n    \"dataType\": 10,\n"
            "    \"properties\": {\"Initial Value:Value\": \"True\"},\n"
            "    \"enabledFeatures\": [\"Initial Value\"]\n}\n");
}

TEST_F(VariableFileTest, RefusesAFileOver16MiBBeforeReadingIt) {
  const QString path = m_folder.filePath(QStringLiteral("huge.json"));
  QFile huge(path);
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(host::kMaxVariableFileSize + 1));  // sparse: nothing to parse
  huge.close();
  HostVariable variable(m_catalog);
  variable.name = "kept";
  try {
    VariableFile(path).Load(variable);
    FAIL() << "no error";
  } catch (const VariableFileError& error) {
    EXPECT_EQ(
        std::string(error.what()),
        path.toStdString() + ": the file holds 16777217 bytes; a variable file is at most 16 MiB");
  }
  EXPECT_EQ(variable.name, "kept");
}

TEST_F(VariableFileTest, RefusesFilesOfTheWrongForm) {
  struct Row {
    QByteArray text;
    const char* reason;
  };
  const Row rows[] = {
      {"[1]", "the top level is not an object"},
      {"{\"name\": 1, \"dataType\": 1}", "\"name\" must be a string"},
      {"{\"name\": \"a\", \"dataType\": 1.5}", "\"dataType\" must be a whole number"},
      {"{\"name\": \"a\", \"dataType\": 1, \"properties\": {\"x\": 1}}",
       "property \"x\" must be a string"},
      {"{\"name\": \"a\", \"dataType\": 1, \"enabledFeatures\": \"x\"}",
       "\"enabledFeatures\" must be a list"},
      {"{\"name\": \"a\", \"dataType\": 1", "not JSON"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    HostVariable variable(m_catalog);
    try {
      VariableFile(Write(row.text)).Load(variable);
      ADD_FAILURE() << "no error";
    } catch (const VariableFileError& error) {
      EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tl::testing
