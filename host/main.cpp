// SPDX-License-Identifier: MIT
// The stand-in host: a properties dialog for one shared variable, with the
// Initial Value page loaded from its module.
//
//   tlhost [options] [VARIABLE.json]
//
// With no batch option the dialog opens and waits for the user. With
// --apply, --print or --screenshot it runs the given steps in order
// (type, use, value, apply, help, screenshot, print) and exits.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QStackedWidget>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "host/PropertiesDialog.h"
#include "host/Translations.h"
#include "host/VariableFile.h"

namespace {

using tl::host::HostDialogContext;
using tl::host::HostVariable;
using tl::host::PropertiesDialog;

QTextStream& Out() {
  static QTextStream out(stdout);
  return out;
}

int Fail(const QString& message) {
  QTextStream(stderr) << "tlhost: " << message << Qt::endl;
  return 1;
}

// Puts `text` into the editor the page shows now, as a user would type it.
bool EnterValue(QWidget* pageArea, const QString& text, QString* problem) {
  auto* stack = pageArea->findChild<QStackedWidget*>(QStringLiteral("initialValueStack"));
  QWidget* pane = stack != nullptr ? stack->currentWidget() : nullptr;
  QWidget* editor = pane != nullptr ? pane->findChild<QWidget*>(QStringLiteral("value")) : nullptr;
  if (editor == nullptr) {
    *problem = QStringLiteral("the page shows no editor");
    return false;
  }
  if (auto* box = qobject_cast<QCheckBox*>(editor)) {
    const QString lower = text.trimmed().toLower();
    if (lower != QLatin1String("true") && lower != QLatin1String("false")) {
      *problem = QStringLiteral("a Boolean value is true or false");
      return false;
    }
    box->setChecked(lower == QLatin1String("true"));
    return true;
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setText(text);
    return true;
  }
  if (auto* number = qobject_cast<QDoubleSpinBox*>(editor)) {
    // A number is read as the page stores it, with a full stop, whatever
    // the user's locale shows.
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
      *problem = QStringLiteral("the editor does not accept \"%1\"").arg(text);
      return false;
    }
    number->setValue(value);
    return true;
  }
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
    // Type the text into the spin box's own line, where its validator
    // decides, then let it take the text as its value.
    auto* line = spin->findChild<QLineEdit*>();
    QString candidate = text;
    int position = 0;
    if (line == nullptr ||
        (line->validator() != nullptr &&
         line->validator()->validate(candidate, position) != QValidator::Acceptable)) {
      *problem = QStringLiteral("the editor does not accept \"%1\"").arg(text);
      return false;
    }
    line->setText(candidate);
    spin->interpretText();
    return true;
  }
  *problem = QStringLiteral("the page's editor is of an unknown kind");
  return false;
}

void PrintState(const HostVariable& variable) {
  const auto found = variable.properties.find("Initial Value:Value");
  Out() << "Initial Value:Value: "
        << (found != variable.properties.end()
                ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(found->second.c_str()))
                : QStringLiteral("(absent)"))
        << Qt::endl;
  Out() << "Initial Value feature: "
        << (variable.HasFeature(u"Initial Value") ? "enabled" : "disabled") << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tlhost"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Properties dialog for one shared variable, with the Initial Value page."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("variable"),
                               QStringLiteral("JSON file of the variable; Apply saves to it."));
  const QCommandLineOption pluginOption(
      QStringLiteral("page-module"),
      QStringLiteral("Page module to load (default: " TL_PAGE_MODULE " from tlhost's folder)."),
      QStringLiteral("path"));
  const QCommandLineOption typeOption(QStringLiteral("type"),
                                      QStringLiteral("Change the data type to this code first."),
                                      QStringLiteral("code"));
  const QCommandLineOption useOption(
      QStringLiteral("use"), QStringLiteral("Tick or clear \"Use initial value\" (yes/no)."),
      QStringLiteral("yes|no"));
  const QCommandLineOption valueOption(QStringLiteral("value"),
                                       QStringLiteral("Type this value into the page's editor."),
                                       QStringLiteral("text"));
  const QCommandLineOption applyOption(QStringLiteral("apply"), QStringLiteral("Press Apply."));
  const QCommandLineOption helpOption(QStringLiteral("press-help"), QStringLiteral("Press Help."));
  const QCommandLineOption managerOption(QStringLiteral("manager"),
                                         QStringLiteral("Act as the manager application."));
  const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                            QStringLiteral("Save a picture of the dialog."),
                                            QStringLiteral("png"));
  const QCommandLineOption printOption(
      QStringLiteral("print"), QStringLiteral("Print the stored initial value and feature state."));
  parser.addOptions({pluginOption, typeOption, useOption, valueOption, applyOption, helpOption,
                     managerOption, screenshotOption, printOption});
  parser.process(app);

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return Fail(QStringLiteral("give at most one variable file"));
  const QString variablePath = positional.isEmpty() ? QString() : positional.first();
  const QString pluginPath = parser.isSet(pluginOption)
                                 ? parser.value(pluginOption)
                                 : QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                                       .filePath(QStringLiteral(TL_PAGE_MODULE)));
  if (!QFileInfo::exists(pluginPath))
    return Fail(
        QStringLiteral("no page module at %1 (give one with --page-module)").arg(pluginPath));

  // The page's texts and Qt's own in the user's language, before the page
  // is asked for its title.
  tl::host::InstallTranslations(QLocale::system(), pluginPath);

  HostDialogContext context;
  context.services.managerHost = parser.isSet(managerOption);
  HostVariable variable(context.catalog);
  variable.name = "Variable";
  if (!variablePath.isEmpty()) {
    try {
      tl::host::LoadVariable(variablePath, variable);
    } catch (const std::exception& error) {
      return Fail(QString::fromLocal8Bit(error.what()));
    }
  }

  bool typeOk = true;
  const int typeCode = parser.isSet(typeOption) ? parser.value(typeOption).toInt(&typeOk) : 0;
  if (!typeOk || typeCode < 0 || typeCode > 0xFFFF)
    return Fail(QStringLiteral("--type takes a code from 0 to 65535"));
  const QString use = parser.value(useOption).toLower();
  if (parser.isSet(useOption) && use != QLatin1String("yes") && use != QLatin1String("no")) {
    return Fail(QStringLiteral("--use takes yes or no"));
  }

  int status = 0;
  try {
    PropertiesDialog dialog(pluginPath.toStdString(), variable, context, variablePath);
    const bool batch = parser.isSet(applyOption) || parser.isSet(printOption) ||
                       parser.isSet(screenshotOption) || parser.isSet(helpOption);
    if (!batch) {
      dialog.show();
      return app.exec();
    }
    dialog.show();
    QApplication::processEvents();
    if (parser.isSet(typeOption)) dialog.ChangeDataType(typeCode);
    if (parser.isSet(useOption)) dialog.SetInitialValueUsed(use == QLatin1String("yes"));
    if (parser.isSet(valueOption)) {
      QString problem;
      if (!EnterValue(dialog.PageArea(), parser.value(valueOption), &problem)) return Fail(problem);
    }
    if (parser.isSet(applyOption) && !dialog.ApplyChanges()) {
      status = Fail(dialog.StatusText());
    }
    if (parser.isSet(helpOption)) {
      dialog.RequestHelp();
      const auto& request = context.helpRequests.back();
      Out() << "Help: topic " << QString::fromStdString(request.topic) << " of "
            << QString::fromStdString(request.file) << Qt::endl;
    }
    if (parser.isSet(screenshotOption)) {
      QApplication::processEvents();
      const QString png = parser.value(screenshotOption);
      if (!dialog.grab().save(png, "PNG")) return Fail(QStringLiteral("cannot write %1").arg(png));
      Out() << "Screenshot: " << png << Qt::endl;
    }
    if (parser.isSet(printOption)) PrintState(variable);
  } catch (const std::exception& error) {
    return Fail(QString::fromLocal8Bit(error.what()));
  }
  return status;
}
