// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "source/variable/dialog/plugins/initialvalue/PaneTextForm.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"

class QDoubleSpinBox;

namespace tl::variable::dialog::plugins {

// Edits a double with six decimals and no bounds.
class _AnalogPane : public QWidget, public _Pane {
  Q_OBJECT

 public:
  explicit _AnalogPane(QWidget* parent = nullptr);

  QVariant GetValue() override;                   // a double
  void SetValue(const QVariant& value) override;  // anything convertible to double

  // The stored text of this pane's values.
  static const PaneTextForm kTextForm;

 private:
  QDoubleSpinBox* m_spinBox;
};

}  // namespace tl::variable::dialog::plugins
