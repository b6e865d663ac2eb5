// SPDX-License-Identifier: MIT
#pragma once

// The peer of the page in the benchmarks: the same four editors, each under
// a label in a vertical layout, in a QStackedWidget set straight into a
// parent with a horizontal layout, named for screen readers as the page's
// are, and the same value moved in and out with Qt's own conversions. No
// interfaces, no module-safe strings, no panes, no translation lookups.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <limits>
#include <string>

namespace tl::bench {

inline QWidget* PlainPane(const char* name, QLabel* label, QWidget* editor) {
  auto* pane = new QWidget;
  pane->setAccessibleName(QString::fromLatin1(name));
  auto* outer = new QVBoxLayout;
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  if (label != nullptr) {
    label->setBuddy(editor);
    inner->addWidget(label);
  }
  inner->addWidget(editor);
  outer->addLayout(inner);
  pane->setLayout(outer);
  return pane;
}

struct PlainForm {
  QStackedWidget* stack;
  QDoubleSpinBox* number;
};

inline PlainForm BuildPlainForm(QWidget* parent) {
  auto* stack = new QStackedWidget;
  stack->setAccessibleName(QStringLiteral("Initial value editor"));
  auto* number = new QDoubleSpinBox;
  stack->addWidget(PlainPane("Double value", new QLabel(QStringLiteral("Initial Value")), number));
  number->setDecimals(6);
  number->setRange(-std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity());
  number->setSingleStep(0.1);
  auto* hex = new QSpinBox;
  hex->setDisplayIntegerBase(16);
  hex->setPrefix(QStringLiteral("0x"));
  hex->setButtonSymbols(QAbstractSpinBox::NoButtons);
  hex->setAccessibleDescription(QStringLiteral("0x and up to eight hexadecimal digits"));
  stack->addWidget(PlainPane("Bit array value", new QLabel(QStringLiteral("Initial Value")), hex));
  stack->addWidget(
      PlainPane("Boolean value", nullptr, new QCheckBox(QStringLiteral("Initial Value"))));
  stack->addWidget(
      PlainPane("String value", new QLabel(QStringLiteral("Initial Value")), new QLineEdit));
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack, 0, Qt::AlignTop);
  layout->addStretch(1);
  parent->setLayout(layout);
  return {stack, number};
}

// Shows `stored` in the number editor and gives back the text to store.
inline std::string RoundTrip(PlainForm& form, const std::string& stored) {
  form.stack->setCurrentIndex(0);
  form.number->setValue(QString::fromLatin1(stored.c_str()).toDouble());
  return QString::number(form.number->value(), 'f', 6).toStdString();
}

}  // namespace tl::bench
