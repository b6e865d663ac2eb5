// SPDX-License-Identifier: MIT
#include "host/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tl::host {

namespace {

// Qt 6 replaced location() with path(), so each major version gets its own call.
QString QtTranslationsFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
  return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// The application owns the translator from the start, so a QCoreApplication must exist before this
// runs. load() goes from specific names to general ones, for example tlhost_de_DE.qm before
// tlhost_de.qm.
bool Install(const QLocale& locale, const QString& name, const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, name, QStringLiteral("_"), folder) ||
      !QCoreApplication::installTranslator(translator)) {
    // Otherwise a translator that failed would stay allocated until the application ends.
    delete translator;
    return false;
  }
  return true;
}

}  // namespace

bool InstallHostTranslations(const QLocale& locale, const QString& folder) {
  if (!Install(locale, QStringLiteral("qtbase"), QtTranslationsFolder())) {
    Install(locale, QStringLiteral("qtbase"), QCoreApplication::applicationDirPath());
  }
  return Install(locale, QStringLiteral("tlhost"), folder);
}

int InstallTranslations(const QLocale& locale, const QString& modulePath) {
  const QFileInfo module(modulePath);
  // Only the last suffix is dropped from the module's name, so page.v2.dll looks for
  // page.v2_de.qm.
  return Install(locale, module.completeBaseName(), module.absolutePath()) ? 1 : 0;
}

}  // namespace tl::host
