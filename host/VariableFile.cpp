// SPDX-License-Identifier: MIT
#include "host/VariableFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace tl::host {

namespace {

// The message is UTF-8 inside what(), so whoever shows it has to read it with fromUtf8, as
// main.cpp does.
[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw VariableFileError((path + QStringLiteral(": ") + reason).toStdString());
}

[[noreturn]] void FailToSave(const QString& path, const QString& reason) {
  // The two-argument arg() fills both places in one pass, so a path that itself holds %2 is not
  // filled in with the reason.
  throw VariableFileError(
      VariableFile::tr("could not save %1: %2").arg(path, reason).toStdString());
}

// These are the four characters JSON counts as white space; isspace would take more and depends on
// the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype SkipSpace(const QByteArray& text, qsizetype i) {
  while (i < text.size() && IsSpace(text.constData()[i])) ++i;
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The string that starts with the quote at `i`: its text into `out` (when
// given) and the offset after its closing quote, or -1.
qsizetype ReadString(const QByteArray& text, qsizetype i, QString* out) {
  if (i >= text.size() || text.constData()[i] != '"') return -1;
  ++i;
  // Marks the first byte not yet copied to `out`. Plain bytes are only stepped over, and flush
  // decodes them as one UTF-8 stretch, so a multi-byte character is not cut apart.
  qsizetype run = i;
  auto flush = [&](qsizetype end) {
    if (out != nullptr && end > run)
      out->append(QString::fromUtf8(text.constData() + run, end - run));
  };
  while (i < text.size()) {
    const char c = text.constData()[i];
    if (c == '"') {
      flush(i);
      return i + 1;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    flush(i);
    if (i + 1 >= text.size()) return -1;
    const char e = text.constData()[i + 1];
    if (e == 'u') {
      if (i + 6 > text.size()) return -1;
      int unit = 0;
      for (int k = 2; k < 6; ++k) {
        const int digit = HexDigit(text.constData()[i + k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
      }
      if (out != nullptr) out->append(QChar(static_cast<char16_t>(unit)));
      i += 6;
    } else {
      static const char kEscapes[] = "\"\\/bfnrt";
      static const char kMeanings[] = "\"\\/\b\f\n\r\t";
      // The two tables run in parallel: n is at index 5 of the first, and the line feed at index 5
      // of the second. strchr also finds the terminating zero, so a zero byte after the backslash
      // is refused separately.
      const char* found = std::strchr(kEscapes, e);
      if (found == nullptr || e == '\0') return -1;
      if (out != nullptr) out->append(QLatin1Char(kMeanings[found - kEscapes]));
      i += 2;
    }
    run = i;
  }
  return -1;
}

// The offset after the value that starts at `i`, or -1. Nested values are
// walked with a depth count, not by recursion, so deep nesting costs no
// stack.
qsizetype SkipValue(const QByteArray& text, qsizetype i) {
  if (i >= text.size()) return -1;
  if (text.constData()[i] == '"') return ReadString(text, i, nullptr);
  if (text.constData()[i] != '{' && text.constData()[i] != '[') {
    // A number, true, false or null has no closing mark; it ends before the next white space,
    // comma or closing bracket. For 12,"b" scanned from offset 0 the result is 2.
    while (i < text.size() && !IsSpace(text.constData()[i]) && text.constData()[i] != ',' &&
           text.constData()[i] != '}' && text.constData()[i] != ']') {
      ++i;
    }
    return i;
  }
  qsizetype depth = 0;
  while (i < text.size()) {
    const char c = text.constData()[i];
    if (c == '"') {
      // Strings are stepped over whole, so brackets inside them do not count: in ["]"] the depth
      // falls to 0 only at the last character.
      i = ReadString(text, i, nullptr);
      if (i < 0) return -1;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      // Both kinds of bracket share one count. That is enough because Parse scans a text only
      // after the JSON reader has accepted it.
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return -1;
}

// Fills `layout` with the members of the object whose '{' is at
// `layout.value.begin`; false when the text is not an object there.
bool ScanObject(const QByteArray& text, VariableFile::ObjectLayout& layout) {
  qsizetype i = layout.value.begin;
  if (i < 0 || i >= text.size() || text.constData()[i] != '{') return false;
  layout.members.clear();
  // While no member has been read, a new one belongs right after the brace, before any white
  // space.
  layout.lastValueEnd = i + 1;
  i = SkipSpace(text, i + 1);
  // The white space between the brace and the first name, for example a line break and two spaces.
  // AddMembers repeats it so that new members line up with the old ones.
  layout.indent = text.mid(layout.value.begin + 1, i - layout.value.begin - 1);
  if (i < text.size() && text.constData()[i] == '}') {
    layout.value.end = i + 1;
    return true;
  }
  while (i < text.size()) {
    QString key;
    // The name is stored decoded, so one written with escapes is still found under its real
    // characters.
    i = ReadString(text, i, &key);
    if (i < 0) return false;
    i = SkipSpace(text, i);
    if (i >= text.size() || text.constData()[i] != ':') return false;
    const qsizetype begin = SkipSpace(text, i + 1);
    const qsizetype end = SkipValue(text, begin);
    if (end < 0) return false;
    layout.members[key] = VariableFile::Span{begin, end};
    // This follows the text, not the map: in {"a":1,"a":2} the map holds one span, and new members
    // still go after the 2.
    layout.lastValueEnd = end;
    i = SkipSpace(text, end);
    if (i >= text.size()) return false;
    if (text.constData()[i] == '}') {
      layout.value.end = i + 1;
      return true;
    }
    if (text.constData()[i] != ',') return false;
    i = SkipSpace(text, i + 1);
  }
  return false;
}

// JSON text for one string, escaped as the JSON writer does.
QByteArray JsonString(const QString& text) {
  // QJsonDocument takes only an array or an object at its top level, so the string travels in an
  // array of one: ["a"] loses its first and last byte and leaves "a".
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);  // without the brackets
}

// The length is passed on, so a text with a zero byte inside comes through whole.
QString FromLatin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromU16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters that need a surrogate pair fail too, since both units lie above 0xFF.
bool IsLatin1(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) return false;
  }
  return true;
}

// One replacement of the text's bytes [begin, end).
struct Edit {
  qsizetype begin;
  qsizetype end;
  QByteArray text;
};

// Offsets refer to the original text, so the result is built apart from it, in ascending order,
// and a longer replacement shifts no later edit. Edits must not overlap. In {"a":1,"b":2},
// replacing [5,6) by 70 copies five bytes, appends 70 and goes on from offset 6.
QByteArray ApplyEdits(const QByteArray& text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  QByteArray result;
  qsizetype at = 0;
  for (const Edit& edit : edits) {
    result.append(text.constData() + at, edit.begin - at);
    result.append(edit.text);
    at = edit.end;
  }
  result.append(text.constData() + at, text.size() - at);
  return result;
}

// New members for an object: after its last member (or at its start when it
// is empty), with the spacing its first member has.
Edit AddMembers(const VariableFile::ObjectLayout& layout, const QByteArray& members) {
  const bool empty = layout.members.empty();
  QByteArray text = empty ? QByteArray() : QByteArray(",");
  // Adding "b": 2 to {"a":1} gives {"a":1, "b": 2}, with one space because there is no spacing to
  // repeat. Adding it to {} gives {"b": 2}.
  text += layout.indent.isEmpty() && !empty ? QByteArray(" ") : layout.indent;
  text += members;
  return Edit{layout.lastValueEnd, layout.lastValueEnd, text};
}

// Features already in the file keep their order and lose their repeats; new ones follow in the
// set's sorted order. With the order B, A, B and the features A, B, C the list is B, A, C.
QByteArray FeatureList(const std::vector<std::u16string>& order,
                       const std::set<std::u16string>& features) {
  QJsonArray list;
  std::set<std::u16string> listed;
  for (const std::u16string& feature : order) {
    if (features.count(feature) != 0 && listed.insert(feature).second)
      list.append(FromU16(feature));
  }
  for (const std::u16string& feature : features) {
    if (listed.count(feature) == 0) list.append(FromU16(feature));
  }
  const QByteArray text = QJsonDocument(list).toJson(QJsonDocument::Compact);
  return text;
}

}  // namespace

void VariableFile::Load(HostVariable& variable) {
  QFile file(m_path);
  // Opened without the Text flag, so line ends are not translated and the offsets found later
  // match the file's bytes.
  if (!file.open(QIODevice::ReadOnly)) Fail(m_path, file.errorString());
  // The size is checked before anything is read, and the read is bounded
  // too, in case the file grows meanwhile.
  if (file.size() > kMaxVariableFileSize) {
    Fail(m_path, VariableFile::tr("the file holds %1 bytes; a variable file is at most 16 MiB")
                     .arg(file.size()));
  }
  // The one byte beyond the limit is what shows that the file has grown; a read of exactly the
  // limit could not tell.
  const QByteArray text = file.read(kMaxVariableFileSize + 1);
  if (text.size() > kMaxVariableFileSize) {
    Fail(m_path, VariableFile::tr("the file is larger than 16 MiB"));
  }
  // A read that broke off would otherwise be reported as malformed JSON rather than with the
  // system's reason.
  if (file.error() != QFileDevice::NoError) Fail(m_path, file.errorString());
  Parse(text, variable);
}

// Works in two passes: the JSON reader checks the text and gives the values, then ScanObject finds
// where their bytes lie. Neither this object nor `variable` is assigned until both have succeeded,
// so a Fail on the way leaves them as they were.
void VariableFile::Parse(const QByteArray& text, HostVariable& variable) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    Fail(m_path, VariableFile::tr("not JSON (%1 at offset %2)")
                     .arg(parseError.errorString(), QString::number(parseError.offset)));
  }
  if (!document.isObject()) Fail(m_path, VariableFile::tr("the top level is not an object"));
  const QJsonObject top = document.object();

  const QJsonValue name = top.value(QStringLiteral("name"));
  if (!name.isString()) Fail(m_path, VariableFile::tr("\"name\" must be a string"));
  const QJsonValue dataType = top.value(QStringLiteral("dataType"));
  const double code = dataType.toDouble(-1.0);
  // A missing or non-numeric member gives -1 and is refused. The range is tested before the cast,
  // which keeps the cast defined, and the comparison turns away fractions: 1.5 casts to 1, which
  // differs.
  if (!dataType.isDouble() || code < 0 || code > 0xFFFF ||
      code != static_cast<double>(static_cast<std::int32_t>(code))) {
    Fail(m_path, VariableFile::tr("\"dataType\" must be a whole number from 0 to 65535"));
  }

  std::map<std::string, std::string> properties;
  const QJsonValue propertyValue = top.value(QStringLiteral("properties"));
  // An absent member counts as no properties; one of another type, null included, is an error.
  if (!propertyValue.isUndefined()) {
    if (!propertyValue.isObject())
      Fail(m_path, VariableFile::tr("\"properties\" must be an object"));
    const QJsonObject object = propertyValue.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!it.value().isString()) {
        Fail(m_path, VariableFile::tr("property \"%1\" must be a string").arg(it.key()));
      }
      // No 8-bit name reaches a name outside Latin-1: such a property stays
      // in the file only.
      if (!IsLatin1(it.key())) continue;
      properties[it.key().toLatin1().toStdString()] =
          it.value().toString().toLatin1().toStdString();
    }
  }

  std::set<std::u16string> features;
  std::vector<std::u16string> featureOrder;
  const QJsonValue featureValue = top.value(QStringLiteral("enabledFeatures"));
  if (!featureValue.isUndefined()) {
    if (!featureValue.isArray())
      Fail(m_path, VariableFile::tr("\"enabledFeatures\" must be a list"));
    for (const QJsonValue entry : featureValue.toArray()) {
      if (!entry.isString())
        Fail(m_path, VariableFile::tr("\"enabledFeatures\" must hold strings"));
      const QString feature = entry.toString();
      // The list keeps the file's order and repeats for FeatureList, while the variable gets a
      // plain set.
      featureOrder.emplace_back(reinterpret_cast<const char16_t*>(feature.utf16()),
                                static_cast<std::size_t>(feature.size()));
      features.insert(featureOrder.back());
    }
  }

  // Where each member is, for writing back in place. The reader has
  // accepted the text, so the scan meets only well-formed JSON.
  ObjectLayout topLayout;
  // The JSON reader passes over a byte-order mark; so does the scan.
  topLayout.value.begin = SkipSpace(text, text.startsWith("\xEF\xBB\xBF") ? 3 : 0);
  ObjectLayout propertyLayout;
  bool scanned = ScanObject(text, topLayout);
  const auto propertiesMember = topLayout.members.find(QStringLiteral("properties"));
  if (scanned && propertiesMember != topLayout.members.end()) {
    // The reader has shown this member to be an object, so its span starts at the brace ScanObject
    // expects.
    propertyLayout.value.begin = propertiesMember->second.begin;
    scanned = ScanObject(text, propertyLayout);
  }
  if (!scanned) Fail(m_path, VariableFile::tr("not JSON"));

  m_text = text;
  m_top = std::move(topLayout);
  m_properties = std::move(propertyLayout);
  m_typeCode = static_cast<std::int32_t>(code);
  // This has to be a copy, because the variable takes over the map itself below.
  m_propertyTexts = properties;
  m_featureOrder = std::move(featureOrder);

  variable.name = name.toString().toStdString();
  variable.typeCode = m_typeCode;
  variable.properties = std::move(properties);
  variable.features = std::move(features);
}

QByteArray VariableFile::TextFor(const HostVariable& variable) const {
  // Parse refuses an empty text, so an empty m_text means nothing was loaded or saved yet. With no
  // layout to keep, the whole file is built anew.
  if (m_text.isEmpty()) {
    QJsonObject properties;
    for (const auto& [key, value] : variable.properties)
      properties.insert(FromLatin1(key), FromLatin1(value));
    QJsonObject top;
    top.insert(QStringLiteral("name"), QString::fromStdString(variable.name));
    top.insert(QStringLiteral("dataType"), variable.typeCode);
    top.insert(QStringLiteral("properties"), properties);
    top.insert(QStringLiteral("enabledFeatures"),
               QJsonDocument::fromJson(FeatureList({}, variable.features)).array());
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
  }

  std::vector<Edit> edits;
  // A member the file lacks gives a span whose begin is -1, which callers test before they make an
  // edit.
  const auto member = [this](const char* name) {
    const auto found = m_top.members.find(QString::fromLatin1(name));
    return found != m_top.members.end() ? found->second : Span{};
  };
  QByteArray topAdditions;
  const auto addTop = [&topAdditions, this](const char* name, const QByteArray& value) {
    if (!topAdditions.isEmpty())
      topAdditions += "," + (m_top.indent.isEmpty() ? " " : m_top.indent);
    topAdditions += JsonString(QString::fromLatin1(name)) + ": " + value;
  };

  if (variable.typeCode != m_typeCode) {
    // Parse insists on a numeric dataType, so a loaded text has this span.
    const Span span = member("dataType");
    edits.push_back({span.begin, span.end, QByteArray::number(variable.typeCode)});
  }

  QByteArray newProperties;
  for (const auto& [key, value] : variable.properties) {
    const auto old = m_propertyTexts.find(key);
    // The comparison uses the text as the variable received it. A file text of one euro sign was
    // loaded as `?`; while the variable still holds `?` there is no edit, and the original
    // character stays in the file.
    if (old != m_propertyTexts.end() && old->second == value) continue;
    const QByteArray text = JsonString(FromLatin1(value));
    const auto span = m_properties.members.find(FromLatin1(key));
    if (span != m_properties.members.end()) {
      edits.push_back({span->second.begin, span->second.end, text});
      continue;
    }
    if (!newProperties.isEmpty()) {
      newProperties += "," + (m_properties.indent.isEmpty() ? " " : m_properties.indent);
    }
    newProperties += JsonString(FromLatin1(key)) + ": " + text;
  }
  if (!newProperties.isEmpty()) {
    // Without a "properties" member there is no object to extend, so the new properties go in as a
    // whole object at the top level.
    if (m_properties.value.begin >= 0) {
      edits.push_back(AddMembers(m_properties, newProperties));
    } else {
      addTop("properties", "{" + newProperties + "}");
    }
  }

  // Compared as sets, so a different order or a repeat in the file does not count as a change and
  // the list is left untouched.
  std::set<std::u16string> oldFeatures(m_featureOrder.begin(), m_featureOrder.end());
  if (variable.features != oldFeatures) {
    const QByteArray list = FeatureList(m_featureOrder, variable.features);
    const Span span = member("enabledFeatures");
    if (span.begin >= 0) {
      edits.push_back({span.begin, span.end, list});
    } else {
      addTop("enabledFeatures", list);
    }
  }
  // Both additions go in as one edit. Two edits at the same offset would have no defined order
  // after the sort.
  if (!topAdditions.isEmpty()) edits.push_back(AddMembers(m_top, topAdditions));
  return ApplyEdits(m_text, std::move(edits));
}

void VariableFile::Save(const HostVariable& variable) {
  const QByteArray text = TextFor(variable);
  // Read back first, so that this object describes the new text only once
  // it is on disk.
  VariableFile written(m_path);
  // Parse overwrites the variable it is given, so it gets a copy and the caller's stays as it is.
  HostVariable check(variable);
  // This runs before the file is opened, so a text that Parse refuses never reaches the disk.
  written.Parse(text, check);

  // Each step's own error is kept: a failed write is not reported again by
  // the commit that follows it.
  QSaveFile file(m_path);
  if (!file.open(QIODevice::WriteOnly)) FailToSave(m_path, file.errorString());
  // write() may only fill a buffer, so flush() is needed to bring out an error such as a full disk
  // while its reason can still be read.
  if (file.write(text) != text.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    FailToSave(m_path, reason);
  }
  // QSaveFile has written to a temporary file up to here; commit() puts it in the place of the old
  // one. On failure the throw skips the assignment below, and this object still describes the old
  // text.
  if (!file.commit()) FailToSave(m_path, file.errorString());
  *this = std::move(written);
}

}  // namespace tl::host
