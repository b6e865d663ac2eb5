// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_BitArrayPane.h"

#include <QLabel>

#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"
#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

namespace tl::variable::dialog::plugins {

_BitArrayPane::_BitArrayPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Bit array value"));
  auto* label = new QLabel(PaneLabelText());
  m_spinBox = new HexSpinBox;
  m_spinBox->setObjectName(QStringLiteral("value"));
  m_spinBox->setAccessibleDescription(tr("0x and up to eight hexadecimal digits"));
  InstallPaneFrame(this, label, m_spinBox);
}

QVariant _BitArrayPane::GetValue() { return QVariant(static_cast<uint>(m_spinBox->value())); }

void _BitArrayPane::SetValue(const QVariant& value) {
  if (value.userType() == QMetaType::UInt) m_spinBox->setValue(value.toUInt());
}

}  // namespace tl::variable::dialog::plugins
