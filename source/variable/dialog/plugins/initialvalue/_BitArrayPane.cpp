// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/_BitArrayPane.h"

#include <QLabel>

#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"
#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

namespace tl::variable::dialog::plugins {

namespace {

// Stored in decimal, the empty text read as "0"; only the editor shows
// hexadecimal.
QVariant FromText(const kestrel::DLLString& stored) {
  return QVariant(
      static_cast<uint>(StringToUInt32(stored.empty() ? kestrel::DLLString("0") : stored)));
}
kestrel::DLLString ToText(const QVariant& value) { return UInt32ToString(value.toUInt()); }
// Unsigned, the one type the pane shows.
QVariant DefaultValue() { return QVariant(0u); }

}  // namespace

const PaneTextForm _BitArrayPane::kTextForm = {&FromText, &ToText, &DefaultValue};

_BitArrayPane::_BitArrayPane(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Bit array value"));
  auto* label = new QLabel(PaneLabelText());
  m_spinBox = new HexSpinBox;
  m_spinBox->setObjectName(QStringLiteral("value"));
  m_spinBox->setAccessibleName(tr("Initial value (bit array)"));
  m_spinBox->setAccessibleDescription(tr("0x and up to eight hexadecimal digits"));
  InstallPaneFrame(this, label, m_spinBox);
}

QVariant _BitArrayPane::GetValue() { return QVariant(static_cast<uint>(m_spinBox->value())); }

void _BitArrayPane::SetValue(const QVariant& value) {
  if (value.userType() == QMetaType::UInt) m_spinBox->setValue(value.toUInt());
}

}  // namespace tl::variable::dialog::plugins
