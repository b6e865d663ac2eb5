// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_StringPane.h"

#include <QLabel>
#include <QLineEdit>

#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

namespace tl::variable::dialog::plugins {

_StringPane::_StringPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("String value"));
  auto* label = new QLabel(PaneLabelText());
  m_lineEdit = new QLineEdit;
  m_lineEdit->setObjectName(QStringLiteral("value"));
  InstallPaneFrame(this, label, m_lineEdit);
}

QVariant _StringPane::GetValue() { return QVariant(m_lineEdit->text()); }

void _StringPane::SetValue(const QVariant& value) {
  if (value.canConvert<QString>()) m_lineEdit->setText(value.toString());
}

}  // namespace tl::variable::dialog::plugins
