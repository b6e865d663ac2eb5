// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QLocale;

namespace tl::host {

// Installs the translations for `locale` into the application: Qt's own
// (qtbase_<language>.qm from Qt's translation folder) and the page module's
// (<module name>_<language>.qm beside the module at `modulePath`). Returns how
// many page translations were installed: 0 when the module has none for the
// locale (the page then shows its own English texts), 1 otherwise. The
// translators live as long as the application.
int InstallTranslations(const QLocale& locale, const QString& modulePath);

}  // namespace tl::host
