// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_StringPane.h"

#include <QLabel>
#include <QLineEdit>
#include <limits>

#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

namespace tl::variable::dialog::plugins {

namespace {

// The text's bytes as Latin-1 characters, and back: loading and applying
// are each other's inverse.
QVariant FromText(const kestrel::DLLString& stored) {
  return QVariant(QString::fromLatin1(stored.c_str()));
}
// Up to the first NUL, which 8-bit text cannot carry; a character beyond
// Latin-1 becomes '?'.
kestrel::DLLString ToText(const QVariant& value) {
  return kestrel::DLLString(value.toString().toLatin1().constData());
}
QVariant DefaultValue() { return QVariant(QString::fromLatin1("")); }

}  // namespace

const PaneTextForm _StringPane::kTextForm = {&FromText, &ToText, &DefaultValue};

_StringPane::_StringPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("String value"));
  auto* label = new QLabel(PaneLabelText());
  m_lineEdit = new QLineEdit;
  m_lineEdit->setObjectName(QStringLiteral("value"));
  m_lineEdit->setAccessibleName(tr("Initial value (string)"));
  // QLineEdit keeps 32767 characters unless told otherwise; a longer stored
  // text must come back whole.
  m_lineEdit->setMaxLength(std::numeric_limits<int>::max());
  InstallPaneFrame(this, label, m_lineEdit);
}

QVariant _StringPane::GetValue() { return QVariant(m_lineEdit->text()); }

void _StringPane::SetValue(const QVariant& value) {
  if (value.canConvert<QString>()) m_lineEdit->setText(value.toString());
}

}  // namespace tl::variable::dialog::plugins
