// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_AnalogPane.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <limits>

#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

namespace tl::variable::dialog::plugins {

_AnalogPane::_AnalogPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Double value"));
  auto* label = new QLabel(PaneLabelText());
  m_spinBox = new QDoubleSpinBox;
  m_spinBox->setObjectName(QStringLiteral("value"));
  InstallPaneFrame(this, label, m_spinBox);
  m_spinBox->setDecimals(6);
  m_spinBox->setRange(-std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity());
  m_spinBox->setSingleStep(0.1);
}

QVariant _AnalogPane::GetValue() { return QVariant(m_spinBox->value()); }

void _AnalogPane::SetValue(const QVariant& value) {
  if (value.canConvert<double>()) m_spinBox->setValue(value.toDouble());
}

}  // namespace tl::variable::dialog::plugins
