// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "source/variable/dialog/plugins/initialvalue/PaneTextForm.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"

namespace tl::variable::dialog::plugins {

class HexSpinBox;

// Edits a 32-bit bit array as one hexadecimal number.
class _BitArrayPane : public QWidget, public _Pane {
  Q_OBJECT

 public:
  explicit _BitArrayPane(QWidget* parent = nullptr);

  QVariant GetValue() override;  // an unsigned int
  // Only an unsigned-int variant is shown; every other type is ignored, even
  // one that would convert.
  void SetValue(const QVariant& value) override;

  // The stored text of this pane's values.
  static const PaneTextForm kTextForm;

 private:
  HexSpinBox* m_spinBox;
};

}  // namespace tl::variable::dialog::plugins
