// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/AnalogSpinBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <cmath>

#include "source/variable/dialog/plugins/initialvalue/InputFeedback.h"

namespace tl::variable::dialog::plugins {

namespace {
// A double carries 15 significant decimal digits for sure.
constexpr int kSignificantDigits = 15;
}  // namespace

AnalogSpinBox::AnalogSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
  RejectGrouping();
}

void AnalogSpinBox::RejectGrouping() {
  QLocale current = locale();
  const QLocale::NumberOptions wanted =
      current.numberOptions() | QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator;
  if (current.numberOptions() == wanted) return;
  current.setNumberOptions(wanted);
  // A locale taken from the parent keeps following the parent's (changeEvent
  // then adds the options again); one set on the box stays.
  const bool own = testAttribute(Qt::WA_SetLocale);
  setLocale(current);
  setAttribute(Qt::WA_SetLocale, own);
}

QValidator::State AnalogSpinBox::validate(QString& input, int& pos) const {
  const QString group(locale().groupSeparator());
  if (!group.isEmpty() && input.contains(group)) return QValidator::Invalid;
  const QValidator::State state = QDoubleSpinBox::validate(input, pos);
  // "inf" is inside the range and the locale reads it, but its stored text
  // would not load again.
  if (state == QValidator::Acceptable && !std::isfinite(valueFromText(input))) {
    return QValidator::Invalid;
  }
  return state;
}

QString AnalogSpinBox::InputRule() const {
  return QCoreApplication::translate(
             "tl::variable::dialog::plugins::_AnalogPane",
             "Type digits, with \"%1\" before at most %2 decimals and no digit grouping.")
      .arg(QString(locale().decimalPoint()))
      .arg(decimals());
}

QSize AnalogSpinBox::sizeHint() const {
  QSize hint = QDoubleSpinBox::sizeHint();
  ensurePolished();
  // The widest text of a value with 15 significant digits before the
  // decimals, and a blank as QAbstractSpinBox leaves one.
  const QString widest = QLatin1Char('-') + QString(kSignificantDigits, QLatin1Char('8')) +
                         QString(locale().decimalPoint()) + QString(decimals(), QLatin1Char('8')) +
                         QLatin1Char(' ');
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  const QSize content(fontMetrics().horizontalAdvance(widest) + 2, lineEdit()->sizeHint().height());
  const QSize wanted = style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
  hint.setWidth(qMax(hint.width(), wanted.width()));
  return hint;
}

QSize AnalogSpinBox::minimumSizeHint() const {
  QSize hint = QDoubleSpinBox::minimumSizeHint();
  hint.setWidth(qMax(hint.width(), sizeHint().width()));
  return hint;
}

void AnalogSpinBox::keyPressEvent(QKeyEvent* event) {
  const bool input = !isReadOnly() && IsInput(*event);
  const LineState before(*lineEdit());
  QDoubleSpinBox::keyPressEvent(event);
  if (input && LineState(*lineEdit()) == before) RefuseVisibly(*this, InputRule());
}

void AnalogSpinBox::wheelEvent(QWheelEvent* event) {
  // A wheel turned over an editor the user is not in scrolls what holds it.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QDoubleSpinBox::wheelEvent(event);
}

void AnalogSpinBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) RejectGrouping();
  QDoubleSpinBox::changeEvent(event);
}

}  // namespace tl::variable::dialog::plugins
