// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "tests/variable/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "source/variable/dialog/plugins/initialvalue/HexSpinBox.h"
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"
#include "source/variable/dialog/plugins/initialvalue/_AnalogPane.h"
#include "source/variable/dialog/plugins/initialvalue/_BitArrayPane.h"
#include "source/variable/dialog/plugins/initialvalue/_BooleanPane.h"
#include "source/variable/dialog/plugins/initialvalue/_StringPane.h"

namespace tl::variable::dialog::plugins {
namespace {

template <class Editor>
Editor* EditorOf(QWidget& pane) {
  auto* editor = pane.findChild<Editor*>(QStringLiteral("value"));
  EXPECT_NE(editor, nullptr);
  return editor;
}

// Every pane answers the meta-object questions the same way: its own full
// name, "_Pane" for its pane part, QWidget's answers for the rest.
template <class PaneClass>
void ExpectPaneMetaObject(PaneClass& pane, const char* className) {
  SCOPED_TRACE(className);
  EXPECT_STREQ(pane.metaObject()->className(), className);
  EXPECT_STREQ(PaneClass::staticMetaObject.className(), className);
  EXPECT_EQ(PaneClass::staticMetaObject.superClass(), &QWidget::staticMetaObject);
  EXPECT_EQ(pane.qt_metacast(nullptr), nullptr);
  EXPECT_EQ(pane.qt_metacast(className), static_cast<void*>(&pane));
  EXPECT_EQ(pane.qt_metacast("_Pane"), static_cast<void*>(static_cast<_Pane*>(&pane)));
  EXPECT_EQ(pane.qt_metacast("QWidget"), static_cast<void*>(static_cast<QWidget*>(&pane)));
  EXPECT_EQ(pane.qt_metacast("QObject"), static_cast<void*>(static_cast<QObject*>(&pane)));
  EXPECT_EQ(pane.qt_metacast("tl::variable::dialog::plugins::_Pane"), nullptr);
  EXPECT_EQ(pane.qt_metacast("NoSuchClass"), nullptr);
  // The page finds the pane part of a stack widget by a run-time cast.
  QWidget* widget = &pane;
  EXPECT_EQ(dynamic_cast<_Pane*>(widget), static_cast<_Pane*>(&pane));
}

TEST(Panes, MetaObjectsAndCasts) {
  _AnalogPane analog;
  ExpectPaneMetaObject(analog, "tl::variable::dialog::plugins::_AnalogPane");
  _BooleanPane boolean;
  ExpectPaneMetaObject(boolean, "tl::variable::dialog::plugins::_BooleanPane");
  _StringPane string(nullptr);
  ExpectPaneMetaObject(string, "tl::variable::dialog::plugins::_StringPane");
  _BitArrayPane bitArray;
  ExpectPaneMetaObject(bitArray, "tl::variable::dialog::plugins::_BitArrayPane");
}

// The shared frame: an outer layout without margins around an inner one
// without spacing, holding the label (if any) above the editor, all owned by
// the pane.
void ExpectFrame(QWidget& pane, QWidget* editor, bool hasLabel) {
  auto* outer = qobject_cast<QVBoxLayout*>(pane.layout());
  ASSERT_NE(outer, nullptr);
  const QMargins margins = outer->contentsMargins();
  EXPECT_EQ(margins, QMargins(0, 0, 0, 0));
  ASSERT_EQ(outer->count(), 1);
  auto* inner = qobject_cast<QVBoxLayout*>(outer->itemAt(0)->layout());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->spacing(), 0);
  ASSERT_EQ(inner->count(), hasLabel ? 2 : 1);
  if (hasLabel) {
    auto* label = qobject_cast<QLabel*>(inner->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Initial Value"));
    EXPECT_EQ(label->parentWidget(), &pane);
  }
  EXPECT_EQ(inner->itemAt(hasLabel ? 1 : 0)->widget(), editor);
  EXPECT_EQ(editor->parentWidget(), &pane);
}

TEST(Panes, FramesAndEditorSettings) {
  _AnalogPane analog;
  auto* spin = EditorOf<QDoubleSpinBox>(analog);
  ASSERT_NE(spin, nullptr);
  ExpectFrame(analog, spin, true);
  EXPECT_EQ(spin->decimals(), 6);
  EXPECT_EQ(spin->minimum(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(spin->maximum(), std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(spin->singleStep(), 0.1);

  _BooleanPane boolean;
  auto* box = EditorOf<QCheckBox>(boolean);
  ASSERT_NE(box, nullptr);
  ExpectFrame(boolean, box, false);
  EXPECT_EQ(box->text(), QStringLiteral("Initial Value"));

  _StringPane string(nullptr);
  auto* line = EditorOf<QLineEdit>(string);
  ASSERT_NE(line, nullptr);
  ExpectFrame(string, line, true);

  _BitArrayPane bitArray;
  auto* hex = EditorOf<HexSpinBox>(bitArray);
  ASSERT_NE(hex, nullptr);
  ExpectFrame(bitArray, hex, true);

  QWidget owner;
  auto* owned = new _StringPane(&owner);
  EXPECT_EQ(owned->parentWidget(), &owner);
}

// Translates "Initial Value" in the QObject context only, so that a label
// looked up in any other context stays untranslated.
class GermanLabels final : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int) const override {
    if (qstrcmp(context, "QObject") == 0 && qstrcmp(source, "Initial Value") == 0 &&
        disambiguation == nullptr) {
      return QStringLiteral("Anfangswert");
    }
    return QString();
  }
  bool isEmpty() const override { return false; }
};

TEST(Panes, LabelTextIsLookedUpInTheQObjectContext) {
  struct Row {
    const char* name;
    std::function<QWidget*()> make;
  };
  const Row rows[] = {
      {"analog", [] { return new _AnalogPane; }},
      {"bit array", [] { return new _BitArrayPane; }},
      {"Boolean", [] { return new _BooleanPane; }},
      {"string", [] { return new _StringPane(nullptr); }},
  };
  GermanLabels german;
  QCoreApplication::installTranslator(&german);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<QWidget> pane(row.make());
    auto* inner = qobject_cast<QVBoxLayout*>(pane->layout()->itemAt(0)->layout());
    ASSERT_NE(inner, nullptr);
    QWidget* first = inner->itemAt(0)->widget();
    if (auto* box = qobject_cast<QCheckBox*>(first)) {
      EXPECT_EQ(box->text(), QStringLiteral("Anfangswert"));
    } else {
      auto* label = qobject_cast<QLabel*>(first);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), QStringLiteral("Anfangswert"));
    }
  }
  QCoreApplication::removeTranslator(&german);
}

TEST(AnalogPane, KeepsAnyFiniteValueToSixDecimals) {
  _AnalogPane pane;
  struct Row {
    double in;
    double out;
  };
  const Row rows[] = {
      {1e20, 1e20}, {-1e15, -1e15}, {0.1234567, 0.123457}, {-2.5, -2.5}, {0.0, 0.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    pane.SetValue(QVariant(row.in));
    const QVariant value = pane.GetValue();
    EXPECT_EQ(value.userType(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(value.toDouble(), row.out);
  }
}

TEST(AnalogPane, TakesWhatConvertsToDoubleAndIgnoresTheRest) {
  _AnalogPane pane;
  pane.SetValue(QVariant(2.5));
  pane.SetValue(QVariant());
  EXPECT_DOUBLE_EQ(pane.GetValue().toDouble(), 2.5);
  pane.SetValue(QVariant(7));  // an int converts
  EXPECT_DOUBLE_EQ(pane.GetValue().toDouble(), 7.0);
  pane.SetValue(QVariant(QSize(1, 2)));  // a size does not
  EXPECT_DOUBLE_EQ(pane.GetValue().toDouble(), 7.0);
}

// The double editor as a user meets it: a shown window, keys and wheel.
class AnalogTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    pane = new _AnalogPane;
    elsewhere = new QLineEdit;
    layout->addWidget(pane);
    layout->addWidget(elsewhere);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spin = EditorOf<QDoubleSpinBox>(*pane);
    ASSERT_NE(spin, nullptr);
    line = spin->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
  }
  void TearDown() override { QToolTip::hideText(); }

  QWidget window;
  _AnalogPane* pane = nullptr;
  QLineEdit* elsewhere = nullptr;
  QDoubleSpinBox* spin = nullptr;
  QLineEdit* line = nullptr;
};

// A group separator is refused where it is typed, with a tooltip, so the
// number stored is the one the box shows: QDoubleSpinBox alone reads "1,5"
// in English and "1.5" in German as 15.
TEST_F(AnalogTyping, TypedTextPerLocaleGivesTheStoredText) {
  struct Row {
    const char* locale;
    const char* typed;
    const char* stored;
    bool refused;  // a key was refused, with feedback
  };
  const Row rows[] = {
      {"C", "1.5", "1.500000", false},           {"C", "-2.25", "-2.250000", false},
      {"C", "1,5", "15.000000", true},           {"C", "1234.5", "1234.500000", false},
      {"en_US", "1.5", "1.500000", false},       {"en_US", "1,234.5", "1234.500000", true},
      {"en_US", "2.1234567", "2.123456", true},  // a seventh decimal
      {"de_DE", "1,5", "1.500000", false},       {"de_DE", "1.5", "15.000000", true},
      {"de_DE", "1.234,5", "1234.500000", true}, {"de_DE", "-0,75", "-0.750000", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.locale) + " " + row.typed);
    const QLocale locale(QString::fromLatin1(row.locale));
    pane->setLocale(locale);  // the editor follows its pane
    ASSERT_EQ(spin->locale().decimalPoint(), locale.decimalPoint());
    EXPECT_TRUE(spin->locale().numberOptions() & QLocale::RejectGroupSeparator);
    pane->SetValue(QVariant(7.0));
    spin->setFocus();
    spin->selectAll();
    // A marker tooltip first: a refused key replaces it with the rule.
    const QString marker = QStringLiteral("-");
    QToolTip::showText(spin->mapToGlobal(QPoint(0, 0)), marker, spin);
    QTest::keyClicks(spin, QString::fromLatin1(row.typed));
    EXPECT_EQ(QToolTip::text() != marker, row.refused) << QToolTip::text().toStdString();
    if (row.refused) {
      EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("no digit grouping")));
    }
    QTest::keyClick(spin, Qt::Key_Return);
    const double value = pane->GetValue().toDouble();
    EXPECT_EQ(DoubleToString(value).c_str(), std::string(row.stored));
    // What the box shows is what is stored.
    bool ok = false;
    EXPECT_DOUBLE_EQ(locale.toDouble(line->text(), &ok), value) << line->text().toStdString();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(line->text().contains(QString(locale.groupSeparator())));
  }
}

TEST_F(AnalogTyping, ShowsFifteenSignificantDigitsUncut) {
  window.adjustSize();  // as narrow as the widgets ask to be
  window.layout()->activate();
  for (double value : {-123456789012345.0, 98765432.123456, 0.000001}) {
    SCOPED_TRACE(value);
    pane->SetValue(QVariant(value));
    // With the cursor at the end, the line scrolls (when it paints) unless
    // its whole text fits.
    line->end(false);
    line->grab();
    EXPECT_EQ(line->cursorPositionAt(QPoint(line->contentsRect().left() + 2, line->height() / 2)),
              0)
        << line->text().toStdString();
  }
}

TEST_F(AnalogTyping, WheelStepsOnlyWithFocus) {
  EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
  pane->SetValue(QVariant(72.8));
  auto turn = [this](int delta) {
    const QPointF centre(spin->width() / 2.0, spin->height() / 2.0);
    QWheelEvent wheel(centre, QPointF(spin->mapToGlobal(centre.toPoint())), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &wheel);
    return wheel.isAccepted();
  };
  elsewhere->setFocus();
  EXPECT_FALSE(turn(-120));  // left to the widgets underneath
  EXPECT_FALSE(turn(120));
  EXPECT_DOUBLE_EQ(pane->GetValue().toDouble(), 72.8);
  EXPECT_TRUE(elsewhere->hasFocus());
  spin->setFocus();
  EXPECT_TRUE(turn(120));
  EXPECT_DOUBLE_EQ(pane->GetValue().toDouble(), 72.9);
}

// Infinity lies inside the box's range and the locale reads "inf", but its
// stored text would not load again: a pasted infinity is refused like any
// text that is no number, and whatever the box takes reads back.
TEST_F(AnalogTyping, PastedInfinityIsRefused) {
  struct Row {
    const char* pasted;
    double value;
  };
  const Row rows[] = {{"inf", 7.0}, {"-inf", 7.0}, {"+INF", 7.0}, {"1e5", 100000.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pasted);
    pane->SetValue(QVariant(7.0));
    spin->setFocus();
    spin->selectAll();
    QGuiApplication::clipboard()->setText(QString::fromLatin1(row.pasted));
    QTest::keySequence(spin, QKeySequence(QKeySequence::Paste));
    QTest::keyClick(spin, Qt::Key_Return);
    const double value = pane->GetValue().toDouble();
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(StringToDouble(DoubleToString(value)), value);
  }
}

TEST(BooleanPane, ChecksForTrueAndClearsForFalse) {
  _BooleanPane pane;
  auto* box = EditorOf<QCheckBox>(pane);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(pane.GetValue().toBool());
  pane.SetValue(QVariant(true));
  EXPECT_EQ(box->checkState(), Qt::Checked);
  EXPECT_EQ(pane.GetValue().userType(), QMetaType::Bool);
  EXPECT_TRUE(pane.GetValue().toBool());
  pane.SetValue(QVariant());
  EXPECT_TRUE(pane.GetValue().toBool());
  pane.SetValue(QVariant(false));
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  EXPECT_FALSE(pane.GetValue().toBool());
  // Only a full check counts as true.
  box->setTristate(true);
  box->setCheckState(Qt::PartiallyChecked);
  EXPECT_FALSE(pane.GetValue().toBool());
}

TEST(StringPane, KeepsTextIncludingEmpty) {
  _StringPane pane(nullptr);
  pane.SetValue(QVariant(QStringLiteral("pump \u00e9")));
  EXPECT_EQ(pane.GetValue().toString(), QStringLiteral("pump \u00e9"));
  pane.SetValue(QVariant());
  EXPECT_EQ(pane.GetValue().toString(), QStringLiteral("pump \u00e9"));
  pane.SetValue(QVariant(QString()));
  const QVariant value = pane.GetValue();
  EXPECT_EQ(value.userType(), QMetaType::QString);
  EXPECT_TRUE(value.toString().isEmpty());
  pane.SetValue(QVariant(12));  // numbers convert to text
  EXPECT_EQ(pane.GetValue().toString(), QStringLiteral("12"));
}

TEST(BitArrayPane, ShowsOnlyUnsignedVariants) {
  _BitArrayPane pane;
  auto* hex = EditorOf<HexSpinBox>(pane);
  ASSERT_NE(hex, nullptr);
  // Right after construction the text is empty and the value 0.
  EXPECT_EQ(hex->text(), QString());
  EXPECT_EQ(pane.GetValue().userType(), QMetaType::UInt);
  EXPECT_EQ(pane.GetValue().toUInt(), 0u);

  pane.SetValue(QVariant(5u));
  EXPECT_EQ(hex->text(), QStringLiteral("0x00000005"));
  for (const QVariant& ignored : {QVariant(9), QVariant(QStringLiteral("9")), QVariant(9.0),
                                  QVariant(qulonglong(9)), QVariant()}) {
    SCOPED_TRACE(ignored.typeName() != nullptr ? ignored.typeName() : "invalid");
    pane.SetValue(ignored);
    EXPECT_EQ(hex->text(), QStringLiteral("0x00000005"));
  }
  pane.SetValue(QVariant(0xFFFFFFFFu));
  EXPECT_EQ(pane.GetValue().toUInt(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tl::variable::dialog::plugins
