// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_BooleanPane.h"

#include <QCheckBox>

#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

namespace tl::variable::dialog::plugins {

_BooleanPane::_BooleanPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Boolean value"));
  m_checkBox = new QCheckBox(PaneLabelText());
  m_checkBox->setObjectName(QStringLiteral("value"));
  InstallPaneFrame(this, nullptr, m_checkBox);
}

QVariant _BooleanPane::GetValue() { return QVariant(m_checkBox->checkState() == Qt::Checked); }

void _BooleanPane::SetValue(const QVariant& value) {
  if (value.canConvert<bool>())
    m_checkBox->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
}

}  // namespace tl::variable::dialog::plugins
