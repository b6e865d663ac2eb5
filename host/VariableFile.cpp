// SPDX-License-Identifier: MIT
#include "host/VariableFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tl::host {

namespace {

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw VariableFileError((path + QStringLiteral(": ") + reason).toStdString());
}

}  // namespace

void LoadVariable(const QString& path, HostVariable& variable) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(path, file.errorString());
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    Fail(path, QStringLiteral("not JSON (%1 at offset %2)")
                   .arg(parseError.errorString())
                   .arg(parseError.offset));
  }
  if (!document.isObject()) Fail(path, QStringLiteral("the top level is not an object"));
  const QJsonObject top = document.object();

  const QJsonValue name = top.value(QStringLiteral("name"));
  if (!name.isString()) Fail(path, QStringLiteral("\"name\" must be a string"));
  const QJsonValue dataType = top.value(QStringLiteral("dataType"));
  const double code = dataType.toDouble(-1.0);
  if (!dataType.isDouble() || code != static_cast<double>(static_cast<std::int32_t>(code)) ||
      code < 0 || code > 0xFFFF) {
    Fail(path, QStringLiteral("\"dataType\" must be a whole number from 0 to 65535"));
  }

  std::map<std::string, std::string> properties;
  const QJsonValue propertyValue = top.value(QStringLiteral("properties"));
  if (!propertyValue.isUndefined()) {
    if (!propertyValue.isObject()) Fail(path, QStringLiteral("\"properties\" must be an object"));
    const QJsonObject object = propertyValue.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!it.value().isString()) {
        Fail(path, QStringLiteral("property \"%1\" must be a string").arg(it.key()));
      }
      properties[it.key().toLatin1().toStdString()] =
          it.value().toString().toLatin1().toStdString();
    }
  }

  std::set<std::u16string> features;
  const QJsonValue featureValue = top.value(QStringLiteral("enabledFeatures"));
  if (!featureValue.isUndefined()) {
    if (!featureValue.isArray()) Fail(path, QStringLiteral("\"enabledFeatures\" must be a list"));
    for (const QJsonValue entry : featureValue.toArray()) {
      if (!entry.isString()) Fail(path, QStringLiteral("\"enabledFeatures\" must hold strings"));
      const QString feature = entry.toString();
      features.insert(std::u16string(reinterpret_cast<const char16_t*>(feature.utf16()),
                                     static_cast<std::size_t>(feature.size())));
    }
  }

  variable.name = name.toString().toStdString();
  variable.typeCode = static_cast<std::int32_t>(code);
  variable.properties = std::move(properties);
  variable.features = std::move(features);
}

void SaveVariable(const QString& path, const HostVariable& variable) {
  QJsonObject properties;
  for (const auto& [key, value] : variable.properties) {
    properties.insert(QString::fromLatin1(key.data(), static_cast<int>(key.size())),
                      QString::fromLatin1(value.data(), static_cast<int>(value.size())));
  }
  QJsonArray features;
  for (const std::u16string& feature : variable.features) {
    features.append(QString::fromUtf16(feature.data(), static_cast<int>(feature.size())));
  }
  QJsonObject top;
  top.insert(QStringLiteral("name"), QString::fromStdString(variable.name));
  top.insert(QStringLiteral("dataType"), variable.typeCode);
  top.insert(QStringLiteral("properties"), properties);
  top.insert(QStringLiteral("enabledFeatures"), features);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Fail(path, file.errorString());
  file.write(QJsonDocument(top).toJson(QJsonDocument::Indented));
  if (!file.commit()) Fail(path, file.errorString());
}

}  // namespace tl::host
