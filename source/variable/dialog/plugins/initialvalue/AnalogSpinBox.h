// SPDX-License-Identifier: MIT
#pragma once

#include <QDoubleSpinBox>

namespace tl::variable::dialog::plugins {

// The double editor of the analog pane: a QDoubleSpinBox that reads numbers
// in its locale without digit grouping, says so when it refuses a key, is
// wide enough for 15 significant digits and its decimals, and steps by wheel
// only while it has the focus.
// It adds nothing to the meta-object: tools and screen readers see the
// QDoubleSpinBox they expect.
class AnalogSpinBox : public QDoubleSpinBox {
 public:
  explicit AnalogSpinBox(QWidget* parent = nullptr);

  // Text holding the locale's group separator is Invalid: "1,5" in English
  // or "1.5" in German would otherwise be read as 15. So is an infinity
  // ("inf", pasted), whose stored text would not load again. Everything
  // else is QDoubleSpinBox's rule.
  QValidator::State validate(QString& input, int& pos) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Sets RejectGroupSeparator and OmitGroupSeparator on the widget's locale,
  // which keeps following its parent's.
  void RejectGrouping();
  QString InputRule() const;
};

}  // namespace tl::variable::dialog::plugins
