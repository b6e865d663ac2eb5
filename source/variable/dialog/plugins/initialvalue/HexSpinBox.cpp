// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWheelEvent>

#include "source/variable/dialog/plugins/initialvalue/InputFeedback.h"

namespace tl::variable::dialog::plugins {

namespace {
const QString kPrefix = QStringLiteral("0x");
constexpr int kPrefixLength = 2;

// What a screen reader learns of a HexSpinBox: a spin box whose value is the
// shown number, from 0 to the largest 32-bit value, without step actions
// (QAccessibleAbstractSpinBox reads a "value" property the box does not have
// and offers Increase and Decrease). Its text is the line edit's.
class HexSpinBoxAccessible final : public QAccessibleWidget,
                                   public QAccessibleValueInterface,
                                   public QAccessibleTextInterface {
 public:
  explicit HexSpinBoxAccessible(HexSpinBox* box) : QAccessibleWidget(box, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value) return Box()->text();
    return QAccessibleWidget::text(which);
  }

  // Value.
  QVariant currentValue() const override { return QVariant(static_cast<uint>(Box()->value())); }
  void setCurrentValue(const QVariant& value) override {
    if (!Box()->isReadOnly()) Box()->setValue(value.toUInt());
  }
  QVariant maximumValue() const override { return QVariant(0xFFFFFFFFu); }
  QVariant minimumValue() const override { return QVariant(0u); }
  QVariant minimumStepSize() const override { return QVariant(0u); }

  // Text: the line edit's. Qt gives the line edit inside a spin box no
  // interface of its own, so the box speaks for it.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Line()->hasSelectedText()) return;
    *start = Line()->selectionStart();
    *end = Line()->selectionEnd();
  }
  int selectionCount() const override { return Line()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Line()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) Line()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return Line()->cursorPosition(); }
  void setCursorPosition(int position) override { Line()->setCursorPosition(position); }
  QString text(int start, int end) const override { return Line()->text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Line()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = Line()->text();
    if (offset < 0 || offset >= shown.size()) return QRect();
    const QFontMetrics metrics = Line()->fontMetrics();
    const int left = Line()->contentsRect().left() + metrics.horizontalAdvance(shown.left(offset));
    const QRect local(left, 0, metrics.horizontalAdvance(shown.at(offset)), Line()->height());
    return QRect(Line()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Line()->cursorPositionAt(Line()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int /*end*/) override { Line()->setCursorPosition(start); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

 private:
  HexSpinBox* Box() const { return static_cast<HexSpinBox*>(widget()); }
  QLineEdit* Line() const { return Box()->findChild<QLineEdit*>(); }
};

QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(HexSpinBox::staticMetaObject.className())) return nullptr;
  auto* box = qobject_cast<HexSpinBox*>(object);
  return box != nullptr ? new HexSpinBoxAccessible(box) : nullptr;
}

// Installed with the first box, removed when the module goes: Qt must not
// call into an unloaded module.
struct AccessibleFactory {
  AccessibleFactory() { QAccessible::installFactory(&MakeAccessible); }
  ~AccessibleFactory() { QAccessible::removeFactory(&MakeAccessible); }
};

}  // namespace

HexSpinBox::HexSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  static const AccessibleFactory factory;
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  // Focus by click or Tab only: a wheel over the box does not take it.
  setFocusPolicy(Qt::StrongFocus);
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
  line->setSelection(kPrefixLength, static_cast<int>(line->text().size()) - kPrefixLength);
}

void HexSpinBox::KeepPrefixOutOfEdit(bool typing) {
  QLineEdit* line = lineEdit();
  if (!line->text().startsWith(kPrefix)) return;
  if (line->hasSelectedText()) {
    if (line->selectionStart() >= kPrefixLength) return;
    const int end = line->selectionEnd();
    if (end > kPrefixLength) {
      line->setSelection(kPrefixLength, end - kPrefixLength);
    } else if (typing) {
      line->setCursorPosition(kPrefixLength);  // only the prefix was selected
    }
  } else if (typing && line->cursorPosition() < kPrefixLength) {
    line->setCursorPosition(kPrefixLength);
  }
}

QString HexSpinBox::InputRule() const {
  return tr("Type up to eight hexadecimal digits (0-9, a-f) after 0x.");
}

void HexSpinBox::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::SelectAll) {
    SelectDigits();
    event->accept();
    return;
  }
  QLineEdit* line = lineEdit();
  const bool input = !isReadOnly() && IsInput(*event);
  const bool erase =
      !isReadOnly() && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                        event == QKeySequence::Cut);
  if (input || erase) KeepPrefixOutOfEdit(input);
  const LineState before(*line);
  if (event == QKeySequence::Paste && !isReadOnly()) {
    PasteClipboard();
    event->accept();
  } else if (input && event->text() == QLatin1String("x") && line->text().startsWith(kPrefix) &&
             !line->hasSelectedText() && line->cursorPosition() == kPrefixLength + 1 &&
             line->text().at(kPrefixLength) == QLatin1Char('0')) {
    // "0x" typed after the prefix: the 0 just went in as a leading digit,
    // which does not change the value, and the x completes a prefix that is
    // there already. Both go.
    line->setSelection(kPrefixLength, 1);
    line->del();
    event->accept();
  } else {
    QAbstractSpinBox::keyPressEvent(event);
  }
  if (input && LineState(*line) == before) RefuseVisibly(*this, InputRule());
}

void HexSpinBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void HexSpinBox::PasteClipboard() {
  KeepPrefixOutOfEdit(true);
  QLineEdit* line = lineEdit();
  QString pasted = QGuiApplication::clipboard()->text();
  const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  if (at >= kPrefixLength && pasted.startsWith(kPrefix)) pasted.remove(0, kPrefixLength);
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
