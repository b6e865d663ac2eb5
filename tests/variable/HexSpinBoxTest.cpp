// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"

#include <gtest/gtest.h>

#include "tests/variable/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

namespace tl::variable::dialog::plugins {
namespace {

// Drives a hexadecimal spin box first by direct calls to validate, fixup, setValue and value, then
// by simulated keys, clipboard, wheel and context menu. The direct tests need no shown window; the
// typing tests share a fixture that shows the box beside a plain line edit and keeps a pointer to
// the box's inner QLineEdit, so a test can set a cursor or selection of its choice. What they
// check again and again is that the text keeps one 0x prefix and at most eight digits. Where a
// typing test loops over rows of input, each round first sets the text again, since one box serves
// the whole loop.
TEST(HexSpinBox, MetaObject) {
  HexSpinBox box;
  EXPECT_STREQ(box.metaObject()->className(), "tl::variable::dialog::plugins::HexSpinBox");
  EXPECT_EQ(HexSpinBox::staticMetaObject.superClass(), &QAbstractSpinBox::staticMetaObject);
  EXPECT_EQ(box.qt_metacast(nullptr), nullptr);
  EXPECT_EQ(box.qt_metacast("tl::variable::dialog::plugins::HexSpinBox"), static_cast<void*>(&box));
  // The expected pointer goes through the same upcast, so the check holds even if the base part
  // does not start at the address of the box.
  EXPECT_EQ(box.qt_metacast("QAbstractSpinBox"),
            static_cast<void*>(static_cast<QAbstractSpinBox*>(&box)));
  EXPECT_EQ(box.qt_metacast("_Pane"), nullptr);
}

// Acceptable means 0x and one to eight hex digits of either case. The bare prefix is Intermediate
// because a user passes through it while typing. The empty text is Invalid, not Intermediate, and
// that is what makes the line edit refuse a key that would delete the prefix as well.
TEST(HexSpinBox, Validate) {
  struct Row {
    const char* name;
    const char* input;
    QValidator::State state;
  };
  const Row rows[] = {
      {"prefix alone", "0x", QValidator::Intermediate},
      {"two digits", "0x1f", QValidator::Acceptable},
      {"eight capital digits", "0xFFFFFFFF", QValidator::Acceptable},
      {"eight zeros", "0x00000000", QValidator::Acceptable},
      {"one digit", "0x7", QValidator::Acceptable},
      {"empty", "", QValidator::Invalid},
      {"lone zero", "0", QValidator::Invalid},
      {"digits without prefix", "1f", QValidator::Invalid},
      {"prefix with capital X", "0X1f", QValidator::Invalid},
      {"nine digits", "0x123456789", QValidator::Invalid},
      {"not a digit", "0xg", QValidator::Invalid},
      {"digit then letter", "0x1g", QValidator::Invalid},
      {"prefix twice", "0x0x1", QValidator::Invalid},
      {"other prefix", "1x1f", QValidator::Invalid},
  };
  HexSpinBox box;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // validate takes text and cursor by non-const reference and may rewrite both, so each row
    // hands over its own copies and compares them afterwards.
    QString input = QString::fromLatin1(row.input);
    int position = 1;
    EXPECT_EQ(box.validate(input, position), row.state);
    EXPECT_EQ(input, QString::fromLatin1(row.input));  // neither text
    EXPECT_EQ(position, 1);                            // nor cursor moves
  }
}

// fixup adds eight zeros to "0x" and nothing else: "0x1f" is already a full value and is not
// padded to eight digits, and an empty text does not gain a prefix.
TEST(HexSpinBox, FixupCompletesOnlyTheBarePrefix) {
  HexSpinBox box;
  QString bare = QStringLiteral("0x");
  box.fixup(bare);
  EXPECT_EQ(bare, QStringLiteral("0x00000000"));
  QString digits = QStringLiteral("0x1f");
  box.fixup(digits);
  EXPECT_EQ(digits, QStringLiteral("0x1f"));
  QString empty;
  box.fixup(empty);
  EXPECT_EQ(empty, QString());
}

// The text is padded to eight digits, so 255 gives 0x000000ff. The last two rows lie above the
// largest signed 32-bit number and would show a conversion through int on the way to the text or
// back.
TEST(HexSpinBox, SetValueShowsEightLowercaseDigits) {
  HexSpinBox box;
  struct Row {
    std::uint32_t value;
    const char* text;
  };
  for (const Row& row : {Row{255, "0x000000ff"}, Row{0, "0x00000000"},
                         Row{0xFFFFFFFFu, "0xffffffff"}, Row{0xDEADBEEFu, "0xdeadbeef"}}) {
    SCOPED_TRACE(row.text);
    box.setValue(row.value);
    EXPECT_EQ(box.text(), QString::fromLatin1(row.text));
    EXPECT_EQ(box.value(), row.value);
  }
}

// value() is worked out from the text on show, not from the last setValue: "0x1f" gives 1 * 16 +
// 15 = 31. A text without digits to read, such as the bare prefix, the empty text or "zz", gives
// 0.
TEST(HexSpinBox, ValueReadsTheShownText) {
  HexSpinBox box;
  auto* line = box.findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  struct Row {
    const char* text;
    std::uint32_t value;
  };
  for (const Row& row :
       {Row{"0x", 0}, Row{"0x1f", 31}, Row{"", 0}, Row{"0xFF", 255}, Row{"zz", 0}}) {
    SCOPED_TRACE(row.text);
    // QLineEdit::setText does not ask the validator, so this can put in texts that typing could
    // never leave there.
    line->setText(QString::fromLatin1(row.text));
    EXPECT_EQ(box.value(), row.value);
  }
}

// Typing goes through the spin box's own line edit and its validator.
class HexSpinBoxTyping : public ::testing::Test {
 protected:
  // The window has to be exposed before the box is given the focus and the keys. A failed
  // assertion here keeps gtest from running the test body, so the tests can use line without a
  // check of their own.
  void SetUp() override {
    box = new HexSpinBox(&window);
    elsewhere = new QLineEdit(&window);
    // Both children start at the window's origin; the move keeps this one from lying on top of the
    // box.
    elsewhere->move(0, 40);
    box->setValue(0x1f);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    line = box->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
  }
  // The window owns box and elsewhere as their parent and deletes them when the fixture goes; line
  // belongs to the box. None of the three pointers may be deleted here.
  QWidget window;
  HexSpinBox* box = nullptr;
  QLineEdit* elsewhere = nullptr;
  QLineEdit* line = nullptr;
};

TEST_F(HexSpinBoxTyping, PrefixCannotBeRemovedOrAltered) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->text(), QStringLiteral("0x"));  // the digits go, the prefix stays
  // The Delete above did change the text, so the value is set again. The refused keys further down
  // leave the text alone and need no reset between them.
  box->setValue(0x1f);
  box->selectAll();
  // A refused key must not cost the selection either: the selected digits are still there after
  // both letters.
  QTest::keyClicks(box, QStringLiteral("zz"));
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));

  // Position 2 is between the x and the first digit. Backspace here would leave "00000001f", and
  // Delete at position 0 would leave "x0000001f"; neither starts with 0x, so both are refused.
  line->setCursorPosition(2);
  QTest::keyClick(box, Qt::Key_Backspace);  // would remove the x
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
  line->setCursorPosition(0);
  QTest::keyClick(box, Qt::Key_Delete);  // would remove the 0
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
  line->setCursorPosition(1);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
  // Position 10 is the end of the text: two characters of prefix and eight digits.
  line->setCursorPosition(10);
  QTest::keyClicks(box, QStringLiteral("5"));  // a ninth digit
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
}

TEST_F(HexSpinBoxTyping, DigitsAfterThePrefixAreAccepted) {
  // The arguments are start and length, so this selects the eight digits from position 2 and not
  // the prefix.
  line->setSelection(2, 8);
  QTest::keyClicks(box, QStringLiteral("Ab"));
  // While typing, the text keeps the user's capitals and is not padded; the value is 10 * 16 + 11
  // = 171.
  EXPECT_EQ(box->text(), QStringLiteral("0xAb"));
  EXPECT_EQ(box->value(), 0xABu);
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), QStringLiteral("0x"));  // the bare prefix may stand while typing
  // The two keys before this took b and A. This one finds only the x before the cursor and is
  // refused.
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), QStringLiteral("0x"));
  QTest::keyClicks(box, QStringLiteral("g"));
  EXPECT_EQ(box->text(), QStringLiteral("0x"));
  EXPECT_EQ(box->value(), 0u);
  // Leaving the field completes the bare prefix.
  elsewhere->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(box->text(), QStringLiteral("0x00000000"));
}

// A paste must end with exactly one prefix, whatever was selected. Put in as it stands,
// "0x00C0FFEE" over the digits would give "0x0x00C0FFEE", and "c0ffee" over the whole text would
// lose the prefix. A paste that does not fit is refused as a whole, and the old digits stay.
TEST_F(HexSpinBoxTyping, PasteOverTheSelection) {
  struct Row {
    const char* name;
    bool wholeText;  // the selection holds the prefix too
    const char* pasted;
    const char* text;
  };
  const Row rows[] = {
      {"value with its prefix over the digits", false, "0x00C0FFEE", "0x00C0FFEE"},
      {"digits over the digits", false, "c0ffee", "0xc0ffee"},
      {"value with its prefix over the whole text", true, "0x00C0FFEE", "0x00C0FFEE"},
      {"nine digits are refused", false, "0x123456789", "0x0000001f"},
      {"not a number is refused", false, "hello", "0x0000001f"},
      {"digits without prefix over the whole text replace the digits", true, "c0ffee", "0xc0ffee"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    box->setValue(0x1f);
    if (row.wholeText) {
      line->selectAll();
    } else {
      // The key sequence reaches the box and selects the digits only, while selectAll() on the
      // line edit in the other branch takes the prefix too.
      QTest::keySequence(box, QKeySequence(QKeySequence::SelectAll));
    }
    QGuiApplication::clipboard()->setText(QString::fromLatin1(row.pasted));
    QTest::keySequence(box, QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(box->text(), QString::fromLatin1(row.text));
  }
}

// Select all, as keys give it, takes the digits and leaves the prefix. Any
// other selection, however it was made, works the same: what is typed over
// it replaces the selected digits and leaves the prefix, and a typed "0x" is
// taken as the prefix that is there already.
TEST_F(HexSpinBoxTyping, TypingOverASelectionReplacesTheDigits) {
  QTest::keySequence(box, QKeySequence(QKeySequence::SelectAll));
  EXPECT_EQ(line->selectedText(), QStringLiteral("0000001f"));

  struct Row {
    const char* name;
    // A plain function pointer, which the lambdas below convert to only because they capture
    // nothing. That is why the box and its line edit come in as arguments.
    void (*select)(HexSpinBox* spin, QLineEdit* edit);
    const char* typed;  // null: press Delete
    const char* text;
    std::uint32_t value;
  };
  auto doubleClick = [](HexSpinBox*, QLineEdit* edit) {
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
  };
  auto shiftHome = [](HexSpinBox* spin, QLineEdit* edit) {
    // Puts the cursor at the end with nothing selected, so that Shift+Home selects from there back
    // to the start.
    edit->end(false);
    QTest::keyClick(spin, Qt::Key_Home, Qt::ShiftModifier);
  };
  auto wholeText = [](HexSpinBox*, QLineEdit* edit) { edit->selectAll(); };
  auto selectDigits = [](HexSpinBox* spin, QLineEdit*) {
    QTest::keySequence(spin, QKeySequence(QKeySequence::SelectAll));
  };
  // Covers "0x" and the first digit. Typing 9 then replaces that one digit, and 0x0000001f becomes
  // 0x9000001f.
  auto prefixAndOneDigit = [](HexSpinBox*, QLineEdit* edit) { edit->setSelection(0, 3); };
  // Typed keys are judged one at a time: of 123456789 the first eight are taken and only the 9 is
  // refused. The same nine digits pasted are refused together, as the paste test shows.
  const Row rows[] = {
      {"double-click", doubleClick, "7", "0x7", 7},
      {"double-click, a value with its prefix", doubleClick, "0x1234abcd", "0x1234abcd",
       0x1234ABCDu},
      {"Shift+Home", shiftHome, "c0ffee", "0xc0ffee", 0xC0FFEEu},
      {"Shift+Home, a value with its prefix", shiftHome, "0x00C0FFEE", "0x00C0FFEE", 0xC0FFEEu},
      {"Shift+Home, then Delete", shiftHome, nullptr, "0x", 0},
      {"the whole text, as a drag selects it", wholeText, "beef", "0xbeef", 0xBEEFu},
      {"select all, a new value", selectDigits, "c0ffee", "0xc0ffee", 0xC0FFEEu},
      {"select all, eight digits", selectDigits, "DEADBEEF", "0xDEADBEEF", 0xDEADBEEFu},
      {"select all, then Delete leaves the prefix", selectDigits, nullptr, "0x", 0},
      {"select all, a letter that is no digit", selectDigits, "g", "0x0000001f", 0x1Fu},
      {"select all, nine digits keep eight", selectDigits, "123456789", "0x12345678", 0x12345678u},
      {"select all, a value with its prefix", selectDigits, "0x1234abcd", "0x1234abcd",
       0x1234ABCDu},
      {"the prefix and one digit", prefixAndOneDigit, "9", "0x9000001f", 0x9000001Fu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    box->setValue(0x1f);
    row.select(box, line);
    // Without a selection the typed text would be inserted instead of replacing anything, and the
    // row would test something else.
    ASSERT_TRUE(line->hasSelectedText());
    if (row.typed != nullptr) {
      QTest::keyClicks(box, QString::fromLatin1(row.typed));
    } else {
      QTest::keyClick(box, Qt::Key_Delete);
    }
    EXPECT_EQ(box->text(), QString::fromLatin1(row.text));
    EXPECT_EQ(box->value(), row.value);
  }
}

// A key the box refuses shows why, in a tooltip (with the platform's beep);
// a key it takes shows nothing.
TEST_F(HexSpinBoxTyping, RefusedKeysSayWhatTheBoxTakes) {
  struct Row {
    const char* name;
    const char* text;
    int cursor;
    const char* typed;
    bool refused;
  };
  const Row rows[] = {
      {"a letter that is no digit", "0x0000001f", 10, "g", true},
      {"a ninth digit", "0x0000001f", 10, "5", true},
      {"a capital X", "0x1f", 3, "X", true},
      {"a digit where there is room", "0x1f", 4, "7", false},
  };
  // Shown as the tooltip before each key. If it is still there afterwards the box said nothing; a
  // refusal must have replaced it with the message. It also wipes out the message of the row
  // before.
  const QString marker = QStringLiteral("-");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set through the line edit because setValue pads to eight digits and would leave no room for
    // another one.
    line->setText(QString::fromLatin1(row.text));
    line->setCursorPosition(row.cursor);
    QToolTip::showText(box->mapToGlobal(QPoint(0, 0)), marker, box);
    QTest::keyClicks(box, QString::fromLatin1(row.typed));
    if (row.refused) {
      EXPECT_EQ(box->text(), QString::fromLatin1(row.text));
      EXPECT_EQ(QToolTip::text(),
                QStringLiteral("Type up to eight hexadecimal digits (0-9, a-f) after 0x."));
    } else {
      EXPECT_NE(box->text(), QString::fromLatin1(row.text));
      EXPECT_EQ(QToolTip::text(), marker);
    }
  }
  // The tooltip is shared by the whole application, so none is left for the next test.
  QToolTip::hideText();
}

TEST_F(HexSpinBoxTyping, FocusByTabSelectsTheDigits) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The window has only two widgets that take the focus, so forward and backward both lead from
  // the line edit to the box.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    SCOPED_TRACE(key);
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());
    QTest::keyClick(elsewhere, key);
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(line->selectedText(), QStringLiteral("0000001f"));
    QTest::keyClicks(box, QStringLiteral("7"));
    EXPECT_EQ(box->text(), QStringLiteral("0x7"));
    // Brings back eight digits for the second key; otherwise it would find only the 7 to select.
    box->setValue(0x1f);
  }
}

// Opens the box's context menu and chooses the first entry `pick` accepts;
// false when there is none (the menu is closed then).
template <typename Pick>
bool ChooseFromContextMenu(QWidget* box, Pick pick) {
  bool chosen = false;
  // The timer has to fire while sendEvent below is still running the menu: the lambda holds
  // references to this call's variables, and the result is read as soon as sendEvent returns.
  // Without an open menu it does nothing, and the answer stays false.
  QTimer::singleShot(0, [&chosen, &pick] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (!chosen && action->isEnabled() && pick(action)) {
        menu->setActiveAction(action);
        chosen = true;
      }
    }
    // Return triggers the active entry and closes the menu. With no match the menu is closed by
    // hand, since it would otherwise stay open and hold up the test.
    if (chosen) {
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      menu->close();
    }
  });
  const QPoint centre = box->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, centre, box->mapToGlobal(centre));
  QApplication::sendEvent(box, &event);
  return chosen;
}

TEST_F(HexSpinBoxTyping, ContextMenuSelectAllSelectsTheDigits) {
  ASSERT_TRUE(ChooseFromContextMenu(box, [](QAction* action) {
    // Found by its shortcut, so the wording of the entry does not matter.
    return action->shortcut() == QKeySequence(QKeySequence::SelectAll);
  }));
  EXPECT_EQ(line->selectedText(), QStringLiteral("0000001f"));
  QTest::keyClicks(box, QStringLiteral("beef"));
  EXPECT_EQ(box->text(), QStringLiteral("0xbeef"));
}

TEST_F(HexSpinBoxTyping, ContextMenuPasteOverTheDigits) {
  QTest::keySequence(box, QKeySequence(QKeySequence::SelectAll));
  // The clipboard is filled before the menu opens, because Qt disables Paste when there is no text
  // to paste and the helper passes over disabled entries.
  QGuiApplication::clipboard()->setText(QStringLiteral("0x00C0FFEE"));
  ASSERT_TRUE(ChooseFromContextMenu(box, [](QAction* action) {
    // Qt may put the shortcut after a tab in the entry's text. Cutting there turns
    // "&Paste\tCtrl+V" into "&Paste", which is compared with Qt's own translated wording.
    return action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste");
  }));
  EXPECT_EQ(box->text(), QStringLiteral("0x00C0FFEE"));
  EXPECT_EQ(box->value(), 0x00C0FFEEu);
}

TEST_F(HexSpinBoxTyping, NoStepping) {
  EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);  // a wheel does not take the focus
  EXPECT_EQ(box->stepEnabled(), QAbstractSpinBox::StepNone);
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
    SCOPED_TRACE(key);
    QTest::keyClick(box, key);
    EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
  }
  // Direct calls go past the keys and the wheel, and must change nothing either.
  box->stepUp();
  box->stepDown();
  box->stepBy(10);
  EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
  const QPointF centre(box->width() / 2.0, box->height() / 2.0);
  // A wheel notch counts 120, so these are one notch up, one down and five up at once.
  for (int delta : {120, -120, 600}) {
    SCOPED_TRACE(delta);
    QWheelEvent wheel(centre, QPointF(box->mapToGlobal(centre.toPoint())), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    EXPECT_EQ(box->text(), QStringLiteral("0x0000001f"));
    EXPECT_FALSE(wheel.isAccepted());  // it scrolls what holds the box
  }
}

}  // namespace
}  // namespace tl::variable::dialog::plugins
