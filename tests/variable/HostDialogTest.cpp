// SPDX-License-Identifier: MIT
// The stand-in host's dialog around the real module: where it puts the
// page, what a change of data type does, and what Help shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <stdexcept>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "host/PropertiesDialog.h"
#include "host/VariableFile.h"
#include "tests/variable/PageHarness.h"
#include "tests/variable/QtPrinters.h"

namespace tl::testing {
namespace {

using host::HostDialogContext;
using host::HostVariable;
using host::PropertiesDialog;

// Opens the host's properties dialog on a variable held in memory, acts on it as a user would, and
// compares what the page shows with what the variable holds. The variable is filled before the
// dialog is built on it, and the helpers look widgets up through the dialog, so they work only
// once a test has made one. Much of what is checked is timing: a new data type counts when the
// list is left, a row is picked or Apply runs, while the edited value and the use of it are
// written by Apply.
class HostDialogTest : public ::testing::Test {
 protected:
  // A null `stored` adds no property, and a false `featureOn` adds no feature. Neither removes
  // what an earlier call put in, because the variable lives as long as the test.
  void Open(std::int32_t code, const char* stored, bool featureOn) {
    variable.name = "Tank2_Level";
    variable.typeCode = code;
    if (stored != nullptr) variable.properties["Initial Value:Value"] = stored;
    if (featureOn) variable.features.insert(u"Initial Value");
    dialog = std::make_unique<PropertiesDialog>(TL_INITIALVALUE_MODULE, variable, context, nullptr);
  }
  std::string Stored() { return variable.properties["Initial Value:Value"]; }
  // Focus and key presses depend on an active window, so tests that use them wait here first.
  void ShowActive() {
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }
  QComboBox* TypeList() { return dialog->findChild<QComboBox*>(QStringLiteral("dataType")); }
  QCheckBox* UseBox() { return dialog->findChild<QCheckBox*>(QStringLiteral("useInitialValue")); }
  // Searches only the page now on top of the stack. The editors of the different types share the
  // object name "value", so the result is good only until the type changes; call this again
  // afterwards.
  QWidget* Editor() {
    return PageStack(*dialog->PageArea())
        ->currentWidget()
        ->findChild<QWidget*>(QStringLiteral("value"));
  }
  QPushButton* Button(QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(which);
  }
  // One notch of the wheel over `widget`, down when `down`.
  static void Wheel(QWidget* widget, bool down) {
    // The event goes straight to the widget, wherever the real pointer is. A notch is 120,
    // negative for down.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, QPointF(widget->mapToGlobal(at.toPoint())), QPoint(),
                      QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
  }

  // The order matters: members are destroyed from the last to the first, so the dialog goes before
  // the variable it edits, and the variable before the context whose catalog it was made with.
  HostDialogContext context;
  HostVariable variable{context.catalog};
  std::unique_ptr<PropertiesDialog> dialog;
};

TEST_F(HostDialogTest, PlacesThePageUnderItsTitleAndLoadsTheVariable) {
  Open(7, "255", true);
  auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("pageTree"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Initial Value"));
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  // 255 is 15 * 16 + 15, so the editor for type 7 shows it as ff, padded to eight digits.
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("0x000000ff"));
  EXPECT_EQ(context.events.ListenerCount(), 1u);
}

// A number also fits the text editor of type 11, so the change swaps the editor (index 3) and
// carries the same string over.
TEST_F(HostDialogTest, TypeChangeWithTheValueInUseIsFollowedByThePage) {
  Open(1, "2.500000", true);
  dialog->ChangeDataType(11);
  EXPECT_EQ(PageStack(*dialog->PageArea())->currentIndex(), 3);
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("2.500000"));
  EXPECT_EQ(Stored(), "2.500000");
}

TEST_F(HostDialogTest, TypeChangeWithTheValueUnusedShowsTheFittingEditor) {
  Open(1, "true", false);  // not a number, but a Boolean
  dialog->ChangeDataType(10);
  EXPECT_EQ(PageStack(*dialog->PageArea())->currentIndex(), 2);
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("checked"));
  EXPECT_FALSE(variable.HasFeature(u"Initial Value"));
  EXPECT_EQ(Stored(), "true");  // only Apply writes
  // The value has to be in use before Apply will be seen to store it. The stored "true" then
  // becomes "True", the editor's own spelling, which shows that Apply did write.
  dialog->SetInitialValueUsed(true);
  EXPECT_TRUE(dialog->ApplyChanges());
  EXPECT_EQ(Stored(), "True");
  EXPECT_TRUE(variable.HasFeature(u"Initial Value"));
}

TEST_F(HostDialogTest, HelpShowsTopicAndFile) {
  Open(1, nullptr, false);
  context.services.managerHost = true;
  EXPECT_TRUE(dialog->RequestHelp());
  EXPECT_EQ(
      dialog->StatusText(),
      QStringLiteral(
          "Help asked for topic \"initial_value_page.html\" of help file \"mgrkestrel.chm\"."));
}

// Tab visits the dialog in the order of its layout: the page list, the
// variable's settings, the page's editor, then the buttons (Apply is
// disabled until something changes).
TEST_F(HostDialogTest, TabFollowsTheLayout) {
  struct Row {
    std::int32_t code;
    const char* editorClass;
  };
  for (const Row& row :
       {Row{1, "QDoubleSpinBox"}, Row{7, "tl::variable::dialog::plugins::HexSpinBox"},
        Row{10, "QCheckBox"}, Row{11, "QLineEdit"}}) {
    SCOPED_TRACE(row.code);
    Open(row.code, nullptr, true);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("pageTree"));
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    QStringList visited;
    // The walk normally ends when Tab comes back to the page list after seven stops. The limit of
    // 12 ends it when the focus never returns, and leaves room for unexpected stops to appear in
    // the comparison.
    for (int step = 0; step < 12; ++step) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      // Step 0 starts on the list itself, so only a later visit means the round is complete.
      if (step > 0 && focused == tree) break;
      if (auto* button = qobject_cast<QPushButton*>(focused)) {
        // Buttons are all recorded under one word, so this makes sure that each of them belongs to
        // the button box.
        EXPECT_NE(qobject_cast<QDialogButtonBox*>(button->parentWidget()), nullptr);
        visited << QStringLiteral("button");
      } else if (focused->objectName() == QLatin1String("value")) {
        // The editors share one object name; the class name tells which of them the type brought
        // up.
        visited << QString::fromLatin1(focused->metaObject()->className());
      } else {
        visited << focused->objectName();
      }
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    const QStringList expected = {
        QStringLiteral("pageTree"),        QStringLiteral("dataType"),
        QStringLiteral("useInitialValue"), QString::fromLatin1(row.editorClass),
        QStringLiteral("button"),          QStringLiteral("button"),
        QStringLiteral("button")};
    EXPECT_EQ(visited, expected);
    // Takes the old dialog down before the next row. Open builds the new dialog before it replaces
    // the pointer, so without this two would exist at once on the same variable.
    dialog.reset();
  }
}

// Walking the data-type list with the arrow keys or the wheel is looking,
// not choosing: the page hears of a type once the user leaves the list.
TEST_F(HostDialogTest, TypeListStepsReachThePageOnlyWhenPicked) {
  Open(1, "72.500000", true);
  ShowActive();
  QComboBox* types = TypeList();
  types->setFocus();
  // Four steps down and four up end on the first row again, and one more step down gives row 1.
  // The variable must still have type 1 after passing over the others; a step that was committed
  // at once would show here.
  for (int i = 0; i < 4; ++i) QTest::keyClick(types, Qt::Key_Down);
  for (int i = 0; i < 4; ++i) QTest::keyClick(types, Qt::Key_Up);
  QTest::keyClick(types, Qt::Key_Down);
  EXPECT_EQ(types->currentIndex(), 1);
  EXPECT_EQ(variable.typeCode, 1);
  EXPECT_EQ(Stored(), "72.500000");
  QTest::keyClick(types, Qt::Key_Tab);  // leaving the list picks its type
  EXPECT_EQ(variable.typeCode, 7);
  EXPECT_EQ(PageStack(*dialog->PageArea())->currentIndex(), 1);
}

TEST_F(HostDialogTest, WheelTurnsTheTypeListOnlyWithFocus) {
  Open(1, "72.800000", true);
  ShowActive();
  QComboBox* types = TypeList();
  ASSERT_FALSE(types->hasFocus());
  // The list does not have the focus, so the wheel must leave its row at 0. With the focus, the
  // same notch moves it to 1.
  Wheel(types, true);
  EXPECT_EQ(types->currentIndex(), 0);
  types->setFocus();
  Wheel(types, true);
  EXPECT_EQ(types->currentIndex(), 1);
  Wheel(types, false);
  EXPECT_EQ(types->currentIndex(), 0);
  // Leaving the list commits the row shown, which is the first one again. The type is thus still
  // 1, and Apply finds the value as it was.
  QTest::keyClick(types, Qt::Key_Tab);
  EXPECT_EQ(variable.typeCode, 1);
  ASSERT_TRUE(dialog->ApplyChanges());
  EXPECT_EQ(Stored(), "72.800000");
}

// A row picked in the open list, or the row Apply finds shown, is the type.
TEST_F(HostDialogTest, TypePickedInTheOpenListOrShownAtApplyIsCommitted) {
  Open(1, "2.500000", true);
  ShowActive();
  QComboBox* types = TypeList();
  types->setFocus();
  types->showPopup();
  QAbstractItemView* rows = types->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rows->window()));
  // The open list is a window of its own, so the keys go to its view. Down only moves the
  // highlight; Return makes the choice.
  QTest::keyClick(rows, Qt::Key_Down);
  EXPECT_EQ(variable.typeCode, 1);
  QTest::keyClick(rows, Qt::Key_Return);
  // The commit may come from an event handled later, so the test lets events run until the type
  // has changed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return variable.typeCode == 7; }));

  // Holds back the list's signals to the end of the test. The dialog hears nothing of the new row,
  // so Apply can commit type 11 only by reading the row itself.
  const QSignalBlocker quiet(types);  // as an arrow key changes the row
  types->setCurrentIndex(types->findData(11));
  EXPECT_EQ(variable.typeCode, 7);
  ASSERT_TRUE(dialog->ApplyChanges());
  EXPECT_EQ(variable.typeCode, 11);
  EXPECT_EQ(PageStack(*dialog->PageArea())->currentIndex(), 3);
}

// While "Use initial value" is clear the page cannot be edited, and what it
// shows stays for when the box is ticked again.
TEST_F(HostDialogTest, ClearedUseBoxDisablesThePageAndKeepsItsValue) {
  Open(1, "2.500000", true);
  ShowActive();
  EnterValue(*dialog->PageArea(), QStringLiteral("7"));
  QTest::keyClick(UseBox(), Qt::Key_Space);
  EXPECT_FALSE(Editor()->isEnabled());
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("7.000000"));
  // Applying with the box clear drops the feature but must not reset the editor: 7.000000 is
  // expected again after the next tick, and only then is it checked in the variable.
  ASSERT_TRUE(dialog->ApplyChanges());
  EXPECT_FALSE(variable.HasFeature(u"Initial Value"));
  QTest::keyClick(UseBox(), Qt::Key_Space);
  EXPECT_TRUE(Editor()->isEnabled());
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("7.000000"));
  ASSERT_TRUE(dialog->ApplyChanges());
  EXPECT_EQ(Stored(), "7.000000");
  EXPECT_TRUE(variable.HasFeature(u"Initial Value"));
}

// Focus starts in the page's editor; every label and button has a mnemonic;
// F1 is Help; Apply waits for a change.
TEST_F(HostDialogTest, KeyboardReachesEveryControl) {
  Open(1, "2.500000", true);
  ShowActive();
  EXPECT_EQ(QApplication::focusWidget(), Editor());
  EXPECT_FALSE(dialog->findChild<QTreeWidget*>()->accessibleName().isEmpty());

  auto* form = dialog->findChild<QFormLayout*>();
  auto* typeLabel = qobject_cast<QLabel*>(form->labelForField(TypeList()));
  ASSERT_NE(typeLabel, nullptr);
  EXPECT_EQ(typeLabel->text(), QStringLiteral("&Data type:"));
  // A label's mnemonic moves the focus to its buddy, so Alt+D below works only while this link is
  // set.
  EXPECT_EQ(typeLabel->buddy(), TypeList());
  EXPECT_EQ(UseBox()->text(), QStringLiteral("&Use initial value"));
  for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
    EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
  }
  QTest::keyClick(dialog.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(TypeList()->hasFocus());

  // Sent to whatever has the focus, here the type list, to show that F1 gets through to Help from
  // inside a control.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  ASSERT_EQ(context.helpRequests.size(), 1u);

  QPushButton* apply = Button(QDialogButtonBox::Apply);
  // Moving the focus and asking for help are not changes, so Apply is still disabled at this
  // point.
  EXPECT_FALSE(apply->isEnabled());
  Editor()->setFocus();
  // Selects the old number so that 3.5 replaces it instead of being typed into it.
  QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Editor(), QStringLiteral("3.5"));
  EXPECT_TRUE(apply->isEnabled());
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(Stored(), "3.500000");
  EXPECT_FALSE(apply->isEnabled());
}

#ifndef _WIN32
// A save that fails on a full disk says so in words, and the dialog stays
// open with the user's edit. The full disk is a small tmpfs.
TEST_F(HostDialogTest, FailedSaveIsShownAndKeepsTheEdit) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray where = QFile::encodeName(folder.path());
  if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Unmounts on every way out of the test, failed assertions included. It is declared after
  // `folder` and so runs before the folder is deleted; MNT_DETACH lets the unmount go through even
  // if a file there is still open.
  struct Unmount {
    QByteArray where;
    ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
  } unmount{where};

  const QString path = folder.filePath(QStringLiteral("variable.json"));
  const QByteArray text =
      "{\"name\": \"Tank\", \"dataType\": 1, "
      "\"properties\": {\"Initial Value:Value\": \"2.500000\"}, "
      "\"enabledFeatures\": [\"Initial Value\"]}";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    // The variable's file must have its bytes on the disk before the filler takes the rest of the
    // space.
    ASSERT_TRUE(file.flush());
    QFile fill(folder.filePath(QStringLiteral("fill")));
    // Unbuffered, so that a write fails as soon as the disk is full and the loops below end.
    // Blocks of 4096 bytes take most of the space, and single bytes use up what is left.
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (fill.write(block) > 0) {
    }
    while (fill.write("f", 1) > 0) {
    }
  }
  host::VariableFile file(path);
  file.Load(variable);
  // Built here and not by Open, because this dialog needs a file to save to; the other tests pass
  // null.
  dialog = std::make_unique<PropertiesDialog>(TL_INITIALVALUE_MODULE, variable, context, &file);
  ShowActive();
  EnterValue(*dialog->PageArea(), QStringLiteral("9"));
  QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);

  auto* box = dialog->findChild<QMessageBox*>(QStringLiteral("saveFailure"));
  // The click has returned while the message is still open, so the test can look at both the
  // message and the dialog behind it.
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("could not save %1: No space left on device").arg(path));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("9.000000"));
  EXPECT_TRUE(Button(QDialogButtonBox::Apply)->isEnabled());
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Byte for byte the old contents: the failed save has not cut the file short or left half of a
  // new one.
  EXPECT_EQ(saved.readAll(), text);
  box->close();
  // The dialog is a member of the fixture and would outlive `file`, a local whose address it was
  // given, so it is taken down here.
  dialog.reset();
}
#endif

// A page that fails to build leaves the dialog unmade: its widget goes
// before its module is unloaded, and no listener is left behind.
TEST_F(HostDialogTest, PageThatFailsToBuildIsTakenDownBeforeItsModule) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString log = folder.filePath(QStringLiteral("order.txt"));
  // The order is logged to a file because it must still be readable after the module is gone. The
  // variable has to be set before the dialog loads the module.
  qputenv("TL_THROWING_PAGE_LOG", QFile::encodeName(log));
  // The constructor throws, so the dialog's own destructor never runs; whatever had been built or
  // registered by then must be undone on the way out.
  EXPECT_THROW(PropertiesDialog(TL_THROWING_PAGE_MODULE, variable, context, nullptr),
               std::runtime_error);
  qunsetenv("TL_THROWING_PAGE_LOG");
  // A listener or help callback that stayed behind would refer to a dialog that was never
  // finished.
  EXPECT_EQ(context.events.ListenerCount(), 0u);
  EXPECT_FALSE(static_cast<bool>(context.onHelp));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The widget's destructor is code inside the module, so it has to run while the module is still
  // loaded.
  EXPECT_EQ(QString::fromLatin1(file.readAll()),
            QStringLiteral("widget destroyed\nmodule unloaded\n"));
}

}  // namespace
}  // namespace tl::testing
