// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/InputFeedback.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QToolTip>
#include <QWidget>

namespace tl::variable::dialog::plugins {

// Lets an editor show that a key had no effect: it takes a LineState before handling the key,
// compares a second one afterwards, and refuses visibly if input left both equal.
LineState::LineState(const QLineEdit& line)
    : text(line.text()),
      cursor(line.cursorPosition()),
      selectionStart(line.selectionStart()),
      selectionLength(static_cast<int>(line.selectedText().size())) {}

bool LineState::operator==(const LineState& other) const {
  return text == other.text && cursor == other.cursor && selectionStart == other.selectionStart &&
         selectionLength == other.selectionLength;
}

bool IsInput(const QKeyEvent& event) {
  // Tested first, since Ctrl+V would fail the modifier test below.
  if (event.matches(QKeySequence::Paste)) return true;
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString typed = event.text();
  // Backspace yields a control character and arrow keys yield no text, so neither counts as input.
  return !typed.isEmpty() && typed.at(0).isPrint();
}

void RefuseVisibly(QWidget& editor, const QString& rule) {
  QApplication::beep();
  QToolTip::showText(editor.mapToGlobal(QPoint(0, editor.height())), rule, &editor);
}

}  // namespace tl::variable::dialog::plugins
