// SPDX-License-Identifier: MIT
// The stand-in host: a properties dialog for one shared variable, with the
// Initial Value page loaded from its module.
//
//   tlhost [options] [VARIABLE.json]
//
// The steps given run in order (type, use, value, apply, help, screenshot,
// print, print buttons). With no batch option (--apply, --press-help,
// --print, --screenshot, --print-buttons) the dialog then stays open for the
// user; otherwise tlhost exits. --help needs no display.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QStackedWidget>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <string_view>

#include "host/PropertiesDialog.h"
#include "host/Translations.h"
#include "host/VariableFile.h"
#include "source/variable/dialog/PageContract.h"

namespace {

using tl::host::HostDialogContext;
using tl::host::HostVariable;
using tl::host::PropertiesDialog;
using tl::host::VariableFile;

// The context "tlhost" has to match the one in the translation file. Without a translation the
// English text comes back unchanged.
QString Tr(const char* text) { return QCoreApplication::translate("tlhost", text); }

void UseUtf8(QTextStream& stream) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  stream.setEncoding(QStringConverter::Utf8);
#else
  stream.setCodec("UTF-8");
#endif
}

// Standard output in UTF-8 on every platform (on Windows too, where the
// default would be the ANSI code page).
QTextStream& Out() {
  static QTextStream out(stdout);
  // The comma expression sets the encoding once, when this static is initialized. It must stay
  // after `out`, which it uses.
  static const bool utf8 = (UseUtf8(out), true);
  (void)utf8;
  return out;
}

// Returns the exit code, so that a caller can report and leave with one `return Fail(...)`.
int Fail(const QString& message) {
  QTextStream err(stderr);
  UseUtf8(err);
  err << "tlhost: " << message << Qt::endl;
  return 1;
}

// Whether the arguments ask for help, which is only text.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    // What follows -- is positional, so in `tlhost -- --help` the last word names a file and does
    // not ask for help.
    if (argument == "--") break;
    if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all")
      return true;
  }
  return false;
}

// Puts `text` into the editor the page shows now, as a user would type it.
bool EnterValue(QWidget* pageArea, const QString& text, QString* problem) {
  auto* stack = pageArea->findChild<QStackedWidget*>(QStringLiteral("initialValueStack"));
  // The search starts from the current pane, so an editor with the same object name in another
  // pane of the stack is not picked.
  QWidget* pane = stack != nullptr ? stack->currentWidget() : nullptr;
  QWidget* editor = pane != nullptr ? pane->findChild<QWidget*>(QStringLiteral("value")) : nullptr;
  if (editor == nullptr) {
    *problem = Tr("the page shows no editor");
    return false;
  }
  if (auto* box = qobject_cast<QCheckBox*>(editor)) {
    const QString lower = text.trimmed().toLower();
    // Case and outer spaces do not matter: " TRUE " ticks the box, while "1" or "yes" is refused.
    if (lower != QLatin1String("true") && lower != QLatin1String("false")) {
      *problem = Tr("a Boolean value is true or false");
      return false;
    }
    box->setChecked(lower == QLatin1String("true"));
    return true;
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setText(text);
    return true;
  }
  // This test has to come before the one for QAbstractSpinBox, which is a base of QDoubleSpinBox
  // and would match here as well.
  if (auto* number = qobject_cast<QDoubleSpinBox*>(editor)) {
    // A number is read as the page stores it, with a full stop, whatever
    // the user's locale shows.
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
      *problem = Tr("the editor does not accept \"%1\"").arg(text);
      return false;
    }
    // setValue holds the number to the box's own range and rounds it to its decimals, so the
    // editor may end up with a different number than the one given.
    number->setValue(value);
    return true;
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
    // Type the text into the spin box's own line, where its validator
    // decides, then let it take the text as its value.
    auto* line = spin->findChild<QLineEdit*>();
    // A validator may change the text it checks, so it works on a copy and the message can still
    // quote the text as given.
    QString candidate = text;
    int position = 0;
    // Only Acceptable will do; Intermediate, the state of a half-typed text, is refused as well.
    if (line == nullptr ||
        (line->validator() != nullptr &&
         line->validator()->validate(candidate, position) != QValidator::Acceptable)) {
      *problem = Tr("the editor does not accept \"%1\"").arg(text);
      return false;
    }
    line->setText(candidate);
    spin->interpretText();
    return true;
  }
  *problem = Tr("the page's editor is of an unknown kind");
  return false;
}

// Reads the variable, not the page's editor, so an edit shows up here only once it has been
// written to the variable. The quotation marks tell an empty value from an absent one.
void PrintState(const HostVariable& variable) {
  const auto found = variable.properties.find(tl::variable::dialog::kInitialValueProperty);
  Out() << "Initial Value:Value: "
        << (found != variable.properties.end()
                ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(found->second.c_str()))
                : QStringLiteral("(absent)"))
        << Qt::endl;
  // Subtracting 1 from std::end leaves out the array's last element, so the name looked up is one
  // unit shorter than the array.
  Out() << "Initial Value feature: "
        << (variable.HasFeature(
                std::u16string(std::begin(tl::variable::dialog::kInitialValueFeature),
                               std::end(tl::variable::dialog::kInitialValueFeature) - 1))
                ? "enabled"
                : "disabled")
        << Qt::endl;
}

}  // namespace

// Options and the variable file are checked before the dialog is built, so a wrong argument ends
// the program without a window. The exit code is 1 after any Fail; otherwise it is 0 in batch use
// or the event loop's result.
int main(int argc, char** argv) {
  // Help is only text: it is given without a display.
  const std::unique_ptr<QCoreApplication> app = AsksForHelp(argc, argv)
                                                    ? std::make_unique<QCoreApplication>(argc, argv)
                                                    : std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tlhost"));
  // The path starts from the program's folder, so the default does not depend on the current
  // directory.
  const QString defaultModule = QDir::cleanPath(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TL_PAGE_MODULE)));
  // The host's texts and Qt's own in the user's language, before any is
  // shown.
  tl::host::InstallHostTranslations(QLocale::system(), QFileInfo(defaultModule).absolutePath());

  QCommandLineParser parser;
  parser.setApplicationDescription(
      Tr("Properties dialog for one shared variable, with the Initial Value page."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("variable"),
                               Tr("JSON file of the variable; Apply saves to it."));
  const QCommandLineOption pluginOption(
      QStringLiteral("page-module"),
      Tr("Page module to load (default: %1 from tlhost's folder).")
          .arg(QStringLiteral(TL_PAGE_MODULE)),
      QStringLiteral("path"));
  const QCommandLineOption typeOption(QStringLiteral("type"),
                                      Tr("Change the data type to this code first."),
                                      QStringLiteral("code"));
  const QCommandLineOption useOption(QStringLiteral("use"),
                                     Tr("Tick or clear \"Use initial value\" (yes/no)."),
                                     QStringLiteral("yes|no"));
  const QCommandLineOption valueOption(QStringLiteral("value"),
                                       Tr("Type this value into the page's editor."),
                                       QStringLiteral("text"));
  const QCommandLineOption applyOption(QStringLiteral("apply"), Tr("Press Apply, then exit."));
  const QCommandLineOption helpOption(QStringLiteral("press-help"), Tr("Press Help, then exit."));
  const QCommandLineOption managerOption(QStringLiteral("manager"),
                                         Tr("Act as the manager application."));
  const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                            Tr("Save a picture of the dialog, then exit."),
                                            QStringLiteral("png"));
  const QCommandLineOption printOption(
      QStringLiteral("print"), Tr("Print the stored initial value and feature state, then exit."));
  const QCommandLineOption buttonsOption(
      QStringLiteral("print-buttons"),
      Tr("Print the texts of the dialog's buttons in the user's language, then exit."));
  parser.addOptions({pluginOption, typeOption, useOption, valueOption, applyOption, helpOption,
                     managerOption, screenshotOption, printOption, buttonsOption});
  // process() itself ends the program for --help and for an unknown option. It comes after the
  // host's translations are installed, so that those texts are translated too.
  parser.process(*app);

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return Fail(Tr("give at most one variable file"));
  const QString variablePath = positional.isEmpty() ? QString() : positional.first();
  const QString pluginPath =
      parser.isSet(pluginOption) ? parser.value(pluginOption) : defaultModule;
  // Checked here so that a wrong path gives a message that names the option to use.
  if (!QFileInfo::exists(pluginPath))
    return Fail(Tr("no page module at %1 (give one with --page-module)").arg(pluginPath));

  // The page's texts in the user's language, before the page is asked for
  // its title.
  tl::host::InstallTranslations(QLocale::system(), pluginPath);

  // The variable is built on the context's catalog and the dialog keeps references to both. Locals
  // are destroyed in reverse, so the context must be declared first and the dialog last.
  HostDialogContext context;
  context.services.managerHost = parser.isSet(managerOption);
  HostVariable variable(context.catalog);
  variable.name = "Variable";
  std::unique_ptr<VariableFile> file;
  if (!variablePath.isEmpty()) {
    // The dialog keeps only a plain pointer to this object, which is why it is owned out here and
    // not inside the try block below.
    file = std::make_unique<VariableFile>(variablePath);
    try {
      file->Load(variable);
    } catch (const std::exception& error) {
      // A file that cannot be loaded ends the program, so a later Apply cannot overwrite it with
      // default values.
      return Fail(QString::fromUtf8(error.what()));
    }
  }

  // Stays true when --type is absent. When it is given, the flag tells "abc", which toInt turns
  // into 0, from a real 0.
  bool typeOk = true;
  const int typeCode = parser.isSet(typeOption) ? parser.value(typeOption).toInt(&typeOk) : 0;
  if (!typeOk || typeCode < 0 || typeCode > 0xFFFF)
    return Fail(Tr("--type takes a code from 0 to 65535"));
  const QString use = parser.value(useOption).toLower();
  if (parser.isSet(useOption) && use != QLatin1String("yes") && use != QLatin1String("no")) {
    return Fail(Tr("--use takes yes or no"));
  }

  // Kept apart from the returns because a failed Apply does not stop the steps after it: --print
  // still runs, and the program then ends with 1.
  int status = 0;
  try {
    PropertiesDialog dialog(pluginPath.toStdString(), variable, context, file.get());
    // --type, --use and --value do not count as batch steps; alone they prepare the dialog and
    // leave it open.
    const bool batch = parser.isSet(applyOption) || parser.isSet(printOption) ||
                       parser.isSet(screenshotOption) || parser.isSet(helpOption) ||
                       parser.isSet(buttonsOption);
    dialog.show();
    // Lets the dialog handle its show events before the steps act on it.
    QApplication::processEvents();
    // The type is changed before a value is entered, because EnterValue takes whichever editor is
    // current at that moment.
    if (parser.isSet(typeOption)) dialog.ChangeDataType(typeCode);
    if (parser.isSet(useOption)) dialog.SetInitialValueUsed(use == QLatin1String("yes"));
    if (parser.isSet(valueOption)) {
      QString problem;
      // Leaves before Apply, so a value the editor refused does not lead to a save.
      if (!EnterValue(dialog.PageArea(), parser.value(valueOption), &problem)) return Fail(problem);
    }
    // Without a batch step the dialog is the user's, with those steps done.
    if (!batch) return QApplication::exec();
    if (parser.isSet(applyOption) && !dialog.ApplyChanges()) {
      // ApplyChanges returns while its message box is still open, so the reason can be read from
      // the box. The status text stands in when there is none.
      auto* box = dialog.findChild<QMessageBox*>(QStringLiteral("saveFailure"));
      status = Fail(box != nullptr ? box->text() : dialog.StatusText());
    }
    if (parser.isSet(helpOption)) {
      dialog.RequestHelp();
      const auto& request = context.helpRequests.back();
      Out() << "Help: topic " << QString::fromStdString(request.topic) << " of "
            << QString::fromStdString(request.file) << Qt::endl;
    }
    if (parser.isSet(screenshotOption)) {
      // Changes made by the steps above may still have layout or paint events waiting; they are
      // handled before the picture is taken.
      QApplication::processEvents();
      const QString png = parser.value(screenshotOption);
      // The format is named, so the file is a PNG whatever its suffix.
      if (!dialog.grab().save(png, "PNG")) return Fail(Tr("cannot write %1").arg(png));
      Out() << "Screenshot: " << png << Qt::endl;
    }
    if (parser.isSet(printOption)) PrintState(variable);
    if (parser.isSet(buttonsOption)) {
      QStringList texts;
      for (QAbstractButton* button :
           dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->buttons())
        texts << button->text();
      Out() << "Buttons: " << texts.join(QStringLiteral(" | ")) << Qt::endl;
    }
  } catch (const std::exception& error) {
    // Catches what the dialog's constructor or a step throws; the dialog is already destroyed when
    // the message is printed.
    return Fail(QString::fromUtf8(error.what()));
  }
  return status;
}
