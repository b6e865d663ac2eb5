// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace tl::variable::dialog::plugins {

// What a line edit shows and where its cursor stands, to tell afterwards
// whether a key changed anything.
struct LineState {
  explicit LineState(const QLineEdit& line);
  bool operator==(const LineState& other) const;
  QString text;
  int cursor;
  int selectionStart;
  int selectionLength;
};

// True when `event` asks to type or paste something into a line edit.
bool IsInput(const QKeyEvent& event);

// The platform's signal that input was refused, and a short tooltip under
// `editor` that says what the editor takes.
void RefuseVisibly(QWidget& editor, const QString& rule);

}  // namespace tl::variable::dialog::plugins
