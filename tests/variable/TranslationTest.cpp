// SPDX-License-Identifier: MIT
// The page in German, as tlhost shows it to a user whose locale is German:
// run in a process of its own whose environment names that locale, so that
// the module-wide title is first asked for here.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

#include "host/HostObjects.h"
#include "host/PluginModule.h"
#include "host/Translations.h"
#include "tests/variable/QtPrinters.h"

namespace tl::testing {
namespace {

QString FromWide(const kestrel::DLLWString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.c_str()),
                            static_cast<int>(text.length()));
}

void RemoveTranslations() {
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

TEST(GermanPage, TitleAndLabelsComeFromTheShippedTranslation) {
  ASSERT_EQ(QLocale::system().language(), QLocale::German) << "run with LC_ALL=de_DE.UTF-8";
  host::PluginModule module(TL_INITIALVALUE_MODULE);
  ASSERT_EQ(host::InstallTranslations(QLocale::system(), QStringLiteral(TL_INITIALVALUE_MODULE)),
            1);
  host::HostDialogContext context;
  {
    host::PageReference page(module.CreatePage());
    EXPECT_EQ(FromWide(page->GetTitle()), QStringLiteral("Anfangswert"));
    ASSERT_EQ(page->GetPath().size(), 1u);
    EXPECT_EQ(FromWide(page->GetPath()[0]), QStringLiteral("Initial Value"));  // never translated

    host::HostPageParent parent(context);
    page->CreateWidgets(&parent);
    auto* stack = parent.findChild<QStackedWidget*>(QStringLiteral("initialValueStack"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->accessibleName(), QStringLiteral("Anfangswert-Editor"));
    struct Names {
      const char* pane;
      const char* editor;
    };
    const Names names[] = {{"Gleitkommawert", "Anfangswert (Gleitkommazahl)"},
                           {"Bitfeldwert", "Anfangswert (Bitfeld)"},
                           {"Boolescher Wert", "Anfangswert (Boolesch)"},
                           {"Zeichenkettenwert", "Anfangswert (Zeichenkette)"}};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(names[i].pane);
      QWidget* pane = stack->widget(i);
      EXPECT_EQ(pane->accessibleName(), QString::fromUtf8(names[i].pane));
      QWidget* editor = pane->findChild<QWidget*>(QStringLiteral("value"));
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(editor);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(names[i].editor));
    }
    // A refused key is explained in German, with the German decimal comma.
    auto* number = stack->widget(0)->findChild<QAbstractSpinBox*>(QStringLiteral("value"));
    ASSERT_NE(number, nullptr);
    // German numbers from Qt's own data: the suites' default locale is C,
    // and the system locale's numbers follow the platform's settings.
    parent.setLocale(QLocale(QLocale::German, QLocale::Germany));
    parent.show();
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("1.5"));
    EXPECT_EQ(number->text(), QStringLiteral("15"));  // the full stop groups digits
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("Ziffern eingeben, mit \u201e,\u201c vor "
                                                  "h\u00f6chstens 6 Nachkommastellen und ohne "
                                                  "Zifferngruppierung."));
    QToolTip::hideText();
    context.events.Clear();

    // Translated once: the title stays when the translation goes.
    RemoveTranslations();
    host::PageReference another(module.CreatePage());
    EXPECT_EQ(&another->GetTitle(), &page->GetTitle());
    EXPECT_EQ(FromWide(another->GetTitle()), QStringLiteral("Anfangswert"));
  }
}

// English and the C locale have no translation of the page: it keeps its own
// texts.
TEST(UntranslatedPage, EnglishAndCInstallNoPageTranslation) {
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
    SCOPED_TRACE(locale.name().toStdString());
    EXPECT_EQ(host::InstallTranslations(locale, QStringLiteral(TL_INITIALVALUE_MODULE)), 0);
    EXPECT_EQ(QObject::tr("Initial Value"), QStringLiteral("Initial Value"));
    RemoveTranslations();
  }
}

}  // namespace
}  // namespace tl::testing
