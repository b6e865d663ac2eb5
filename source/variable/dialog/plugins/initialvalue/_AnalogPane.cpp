// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_AnalogPane.h"

#include <QLabel>
#include <limits>

#include "source/variable/dialog/plugins/initialvalue/AnalogSpinBox.h"
#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

namespace tl::variable::dialog::plugins {

namespace {

// The empty stored text reads as "0".
QVariant FromText(const kestrel::DLLString& stored) {
  return QVariant(StringToDouble(stored.empty() ? kestrel::DLLString("0") : stored));
}
kestrel::DLLString ToText(const QVariant& value) { return DoubleToString(value.toDouble()); }
QVariant DefaultValue() { return QVariant(0.0); }

}  // namespace

const PaneTextForm _AnalogPane::kTextForm = {&FromText, &ToText, &DefaultValue};

_AnalogPane::_AnalogPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Double value"));
  auto* label = new QLabel(PaneLabelText());
  m_spinBox = new AnalogSpinBox;
  m_spinBox->setObjectName(QStringLiteral("value"));
  m_spinBox->setAccessibleName(tr("Initial value (double)"));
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
