// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostObjects.h"

namespace tl::host {

// A variable kept in a small JSON file:
//   {"name": "...", "dataType": 1,
//    "properties": {"Initial Value:Value": "..."},
//    "enabledFeatures": ["Initial Value"]}
// Property texts are 8-bit; the file holds them as Latin-1 characters. Other
// members are kept as they are.
class VariableFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest variable file the host reads; a larger one is refused before
// it is parsed.
constexpr std::int64_t kMaxVariableFileSize = 16 * 1024 * 1024;

// One variable file, as last read or written. Save writes back only what
// the variable changed since then (its data type, the properties whose text
// differs, the feature list), each in place; every other byte of the file is
// kept: unknown members and their order, spacing, and texts outside Latin-1,
// including properties whose names lie outside Latin-1 (which the variable
// does not hold, as no 8-bit name can reach them).
class VariableFile {
  Q_DECLARE_TR_FUNCTIONS(tl::host::VariableFile)

 public:
  explicit VariableFile(QString path) : m_path(std::move(path)) {}

  const QString& Path() const { return m_path; }

  // Fills `variable` from the file; throws VariableFileError (naming the
  // file and what is wrong) and leaves `variable` unchanged when the file
  // cannot be read, is larger than kMaxVariableFileSize or is not of that
  // form. A property text outside Latin-1 reaches the variable with `?` for
  // each such character.
  void Load(HostVariable& variable);
  // Writes the variable's changes to the file, replacing the file whole only
  // once the new text is complete. Throws VariableFileError "could not save
  // <path>: <the system's reason>" when that fails; the file and this
  // object are then unchanged. Without a Load first the whole file is written.
  void Save(const HostVariable& variable);

  // The text Save would write for `variable`.
  QByteArray TextFor(const HostVariable& variable) const;

  // Where a member's value lies in the text: [begin, end).
  struct Span {
    qsizetype begin = -1;
    qsizetype end = -1;
  };
  // An object's place in the text: its members' values by name (the last of
  // equal names, as the JSON reader keeps it), where a new member goes, and
  // the spacing before its first member.
  struct ObjectLayout {
    Span value;
    std::map<QString, Span> members;
    qsizetype lastValueEnd = -1;  // after '{' when the object is empty
    QByteArray indent;
  };

 private:
  void Parse(const QByteArray& text, HostVariable& variable);

  QString m_path;
  QByteArray m_text;  // empty before the first Load
  ObjectLayout m_top;
  ObjectLayout m_properties;  // value.begin < 0 when there is no such member
  // What the text says, to find what the variable changed.
  std::int32_t m_typeCode = 0;
  std::map<std::string, std::string> m_propertyTexts;
  std::vector<std::u16string> m_featureOrder;
};

}  // namespace tl::host
