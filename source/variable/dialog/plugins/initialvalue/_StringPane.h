// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "source/variable/dialog/plugins/initialvalue/PaneTextForm.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"

class QLineEdit;

namespace tl::variable::dialog::plugins {

// Edits a text in one line.
class _StringPane : public QWidget, public _Pane {
  Q_OBJECT

 public:
  explicit _StringPane(QWidget* parent = nullptr);

  QVariant GetValue() override;                   // a string
  void SetValue(const QVariant& value) override;  // anything convertible to a string

  // The stored text of this pane's values.
  static const PaneTextForm kTextForm;

 private:
  QLineEdit* m_lineEdit;
};

}  // namespace tl::variable::dialog::plugins
