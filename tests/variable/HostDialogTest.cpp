// SPDX-License-Identifier: MIT
// The stand-in host's dialog around the real module: where it puts the
// page, what a change of data type does, and what Help shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>

#include "host/PropertiesDialog.h"
#include "tests/variable/PageHarness.h"
#include "tests/variable/QtPrinters.h"

namespace tl::testing {
namespace {

using host::HostDialogContext;
using host::HostVariable;
using host::PropertiesDialog;

class HostDialogTest : public ::testing::Test {
 protected:
  void Open(std::int32_t code, const char* stored, bool featureOn) {
    variable.name = "Tank2_Level";
    variable.typeCode = code;
    if (stored != nullptr) variable.properties["Initial Value:Value"] = stored;
    if (featureOn) variable.features.insert(u"Initial Value");
    dialog =
        std::make_unique<PropertiesDialog>(TL_INITIALVALUE_MODULE, variable, context, nullptr);
  }
  std::string Stored() { return variable.properties["Initial Value:Value"]; }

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
  EXPECT_EQ(ShownValue(*dialog->PageArea()), QStringLiteral("0x000000ff"));
  EXPECT_EQ(context.events.ListenerCount(), 1u);
}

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
    for (int step = 0; step < 12; ++step) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      if (step > 0 && focused == tree) break;
      if (auto* button = qobject_cast<QPushButton*>(focused)) {
        EXPECT_NE(qobject_cast<QDialogButtonBox*>(button->parentWidget()), nullptr);
        visited << QStringLiteral("button");
      } else if (focused->objectName() == QLatin1String("value")) {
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
    dialog.reset();
  }
}

// A page that fails to build leaves the dialog unmade: its widget goes
// before its module is unloaded, and no listener is left behind.
TEST_F(HostDialogTest, PageThatFailsToBuildIsTakenDownBeforeItsModule) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString log = folder.filePath(QStringLiteral("order.txt"));
  qputenv("TL_THROWING_PAGE_LOG", QFile::encodeName(log));
  EXPECT_THROW(PropertiesDialog(TL_THROWING_PAGE_MODULE, variable, context, nullptr),
               std::runtime_error);
  qunsetenv("TL_THROWING_PAGE_LOG");
  EXPECT_EQ(context.events.ListenerCount(), 0u);
  EXPECT_FALSE(static_cast<bool>(context.onHelp));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromLatin1(file.readAll()),
            QStringLiteral("widget destroyed\nmodule unloaded\n"));
}

}  // namespace
}  // namespace tl::testing
