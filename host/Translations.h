// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QLocale;

namespace tl::host {

// Installs the host's own translations for `locale` into the application:
// Qt's (qtbase_<language>.qm from Qt's translation folder, else from the
// program's folder, where a Windows installation keeps it) and the host's
// (tlhost_<language>.qm in `folder`, the default page folder, where it is
// installed beside the page's). Returns whether the host's was found. The
// translators live as long as the application.
bool InstallHostTranslations(const QLocale& locale, const QString& folder);

// Installs the page module's translation for `locale` (<module
// name>_<language>.qm beside the module at `modulePath`). Returns how many
// page translations were installed: 0 when the module has none for the
// locale (the page then shows its own English texts), 1 otherwise.
int InstallTranslations(const QLocale& locale, const QString& modulePath);

}  // namespace tl::host
