// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

namespace tl::variable::dialog::plugins {

namespace {
const QString kPrefix = QStringLiteral("0x");
}

HexSpinBox::HexSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void HexSpinBox::setValue(std::uint32_t value) {
  lineEdit()->setText(
      QStringLiteral("0x%1").arg(static_cast<uint>(value), 8, 16, QLatin1Char('0')));
}

std::uint32_t HexSpinBox::value() const {
  const QString shown = text();
  if (shown.size() == 2) return 0;
  return shown.toUInt(nullptr, 16);
}

QValidator::State HexSpinBox::validate(QString& input, int& /*pos*/) const {
  const auto n = input.size();
  if (n < 2 || n > 10 || !input.startsWith(kPrefix, Qt::CaseSensitive)) return QValidator::Invalid;
  if (n == 2) return QValidator::Intermediate;
  bool ok = false;
  input.toUInt(&ok, 16);
  return ok ? QValidator::Acceptable : QValidator::Invalid;
}

void HexSpinBox::fixup(QString& input) const {
  if (input == kPrefix) input = QStringLiteral("0x00000000");
}

void HexSpinBox::stepBy(int /*steps*/) {}

QAbstractSpinBox::StepEnabled HexSpinBox::stepEnabled() const { return StepNone; }

void HexSpinBox::SelectDigits() {
  QLineEdit* line = lineEdit();
  if (!line->text().startsWith(kPrefix)) {
    line->selectAll();
    return;
  }
  const int prefix = static_cast<int>(kPrefix.size());
  line->setSelection(prefix, static_cast<int>(line->text().size()) - prefix);
}

void HexSpinBox::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::SelectAll) {
    SelectDigits();
    event->accept();
    return;
  }
  if (event == QKeySequence::Paste && !isReadOnly()) {
    PasteClipboard();
    event->accept();
    return;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void HexSpinBox::PasteClipboard() {
  QLineEdit* line = lineEdit();
  QString pasted = QGuiApplication::clipboard()->text();
  const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  if (at >= kPrefix.size() && pasted.startsWith(kPrefix)) pasted.remove(0, kPrefix.size());
  line->insert(pasted);
}

void HexSpinBox::focusInEvent(QFocusEvent* event) {
  QAbstractSpinBox::focusInEvent(event);
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
    SelectDigits();
  }
}

void HexSpinBox::contextMenuEvent(QContextMenuEvent* event) {
  QLineEdit* line = lineEdit();
  const QPointer<QMenu> menu = line->createStandardContextMenu();
  if (menu == nullptr) return;
  // The entries are known by their labels, translated as the line edit
  // translates them (the label ends at a tab, before the shortcut's text).
  const QString paste = QLineEdit::tr("&Paste");
  const QString selectAll = QLineEdit::tr("Select All");
  for (QAction* action : menu->actions()) {
    const QString label = action->text().section(QLatin1Char('\t'), 0, 0);
    if (label == paste) {
      QObject::disconnect(action, nullptr, line, nullptr);
      connect(action, &QAction::triggered, this, &HexSpinBox::PasteClipboard);
    } else if (label == selectAll) {
      QObject::disconnect(action, nullptr, line, nullptr);
      action->setShortcut(QKeySequence::SelectAll);
      connect(action, &QAction::triggered, this, &HexSpinBox::SelectDigits);
    }
  }
  menu->exec(event->globalPos());
  delete menu;  // null when the box went with the menu open
  event->accept();
}

}  // namespace tl::variable::dialog::plugins
