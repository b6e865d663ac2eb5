// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "source/variable/dialog/plugins/initialvalue/PaneTextForm.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"

class QCheckBox;

namespace tl::variable::dialog::plugins {

// Edits a Boolean with one check box.
class _BooleanPane : public QWidget, public _Pane {
  Q_OBJECT

 public:
  explicit _BooleanPane(QWidget* parent = nullptr);

  QVariant GetValue() override;                   // a bool: checked or not
  void SetValue(const QVariant& value) override;  // anything convertible to bool

  // The stored text of this pane's values.
  static const PaneTextForm kTextForm;

 private:
  QCheckBox* m_checkBox;
};

}  // namespace tl::variable::dialog::plugins
