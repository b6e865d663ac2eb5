// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <ostream>

// Shows QStrings as text in GoogleTest's failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
