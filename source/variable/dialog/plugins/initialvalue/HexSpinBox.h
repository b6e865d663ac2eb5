// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

namespace tl::variable::dialog::plugins {

// A 32-bit value shown and typed as "0x" and up to eight hexadecimal digits.
// The value lives only in the line edit's text; there are no step buttons and
// no stepping by keys or wheel. Screen readers get the value and its range
// (0 to 0xffffffff) through the accessibility value interface.
class HexSpinBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit HexSpinBox(QWidget* parent = nullptr);

  // Shows "0x" and exactly eight lowercase digits.
  void setValue(std::uint32_t value);
  // The shown value; 0 for the bare prefix or for text that does not convert.
  std::uint32_t value() const;

  // Acceptable: "0x" and one to eight characters Qt reads in base 16;
  // Intermediate: "0x" alone; Invalid: everything else. Typing that would
  // make the text Invalid is refused, so the prefix stays.
  QValidator::State validate(QString& input, int& pos) const override;
  // Completes the bare prefix to "0x00000000".
  void fixup(QString& input) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 protected:
  // Select all (Ctrl+A) selects the digits only, so that typing replaces the
  // value. Typing, pasting and deleting over a selection that holds the
  // prefix work on the selected digits alone; typed or pasted text that
  // begins with "0x" loses that prefix. A key that changes nothing gets the
  // platform's beep and a tooltip saying what the box takes.
  void keyPressEvent(QKeyEvent* event) override;
  // The wheel never steps; it goes on to the widget underneath.
  void wheelEvent(QWheelEvent* event) override;
  // Focus by Tab or Backtab selects the digits, as select all does.
  void focusInEvent(QFocusEvent* event) override;
  // The line edit's own context menu, whose Select All and Paste do what
  // the keys do; it has no step entries, as there is no stepping.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SelectDigits();
  // Takes the prefix out of the selection (or the cursor out of the prefix)
  // before an edit, so that the edit reaches the digits.
  void KeepPrefixOutOfEdit(bool typing);
  QString InputRule() const;
  // Inserts the clipboard's text over the selection or at the cursor,
  // without its "0x" when it lands after the prefix.
  void PasteClipboard();
};

}  // namespace tl::variable::dialog::plugins
