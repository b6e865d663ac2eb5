// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_BooleanPane.h"

#include <QCheckBox>

#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

namespace tl::variable::dialog::plugins {

namespace {

// "True" or "False"; the empty stored text reads as "False".
QVariant FromText(const kestrel::DLLString& stored) {
  return QVariant(StringToBoolean(stored.empty() ? kestrel::DLLString("False") : stored));
}
kestrel::DLLString ToText(const QVariant& value) { return BooleanToString(value.toBool()); }
QVariant DefaultValue() { return QVariant(false); }

}  // namespace

const PaneTextForm _BooleanPane::kTextForm = {&FromText, &ToText, &DefaultValue};

_BooleanPane::_BooleanPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Boolean value"));
  m_checkBox = new QCheckBox(PaneLabelText());
  m_checkBox->setObjectName(QStringLiteral("value"));
  m_checkBox->setAccessibleName(tr("Initial value (Boolean)"));
  InstallPaneFrame(this, nullptr, m_checkBox);
}

QVariant _BooleanPane::GetValue() { return QVariant(m_checkBox->checkState() == Qt::Checked); }

void _BooleanPane::SetValue(const QVariant& value) {
  if (value.canConvert<bool>())
    m_checkBox->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
}

}  // namespace tl::variable::dialog::plugins
