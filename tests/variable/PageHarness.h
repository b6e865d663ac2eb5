// SPDX-License-Identifier: MIT
#pragma once

// What the page suites share: a host built from the stand-in host's own
// classes, ways to read what the page shows, and a registry setting that
// turns release assertions into captured message boxes.

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/HostObjects.h"
#include "host/PluginModule.h"
#include "source/variable/dialog/QtPage.h"
#ifdef _WIN32
#include "tests/osdep/WindowsRegistryImport.h"
#endif

namespace tl::testing {

namespace dialog = tl::variable::dialog;

// The stack the page built inside `parent`, or null.
inline QStackedWidget* PageStack(QWidget& parent) {
  return parent.findChild<QStackedWidget*>(QStringLiteral("initialValueStack"));
}

// What the current pane's editor shows, as text: the number with six
// decimals, the hex text, "checked"/"unchecked", or the line's text.
inline QString ShownValue(QWidget& parent) {
  QStackedWidget* stack = PageStack(parent);
  if (stack == nullptr || stack->currentWidget() == nullptr) return QStringLiteral("<no stack>");
  QWidget* editor = stack->currentWidget()->findChild<QWidget*>(QStringLiteral("value"));
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
    return QString::number(spin->value(), 'f', 6);
  if (auto* box = qobject_cast<QCheckBox*>(editor)) {
    return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  if (auto* hex = qobject_cast<QAbstractSpinBox*>(editor)) return hex->text();
  return QStringLiteral("<no editor>");
}

// Puts `text` into the current pane's editor as its widget would take it.
inline void EnterValue(QWidget& parent, const QString& text) {
  QWidget* editor =
      PageStack(parent)->currentWidget()->findChild<QWidget*>(QStringLiteral("value"));
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
    spin->setValue(text.toDouble());
  } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
    box->setChecked(text == QLatin1String("checked"));
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setText(text);
  } else if (auto* hex = qobject_cast<QAbstractSpinBox*>(editor)) {
    hex->findChild<QLineEdit*>()->setText(text);
  }
}

// Release assertions shown as message boxes, captured instead of shown.
class CapturedAssertions {
 public:
  CapturedAssertions();
  ~CapturedAssertions();
  std::vector<std::string> Texts() const;

 private:
#ifdef _WIN32
  // Windows: the setting lives in a throwaway key of the real registry.
  kestrel::testsupport::ThrowawayRegistry m_registry;
#else
  QTemporaryDir m_registry;
  QByteArray m_previousRoot;
  bool m_hadRoot = false;
#endif
};

}  // namespace tl::testing
