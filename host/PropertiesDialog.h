// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "host/HostObjects.h"
#include "host/PluginModule.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTreeWidget;

namespace tl::host {

// The data types the dialog offers, with their codes.
struct DataTypeChoice {
  const char* label;
  std::int32_t code;
};
const std::vector<DataTypeChoice>& DataTypeChoices();

// A properties dialog for one shared variable: the page tree on the left,
// the chosen page on the right, the variable's data type and whether its
// initial value is used above the pages, and Help, Apply, OK and Cancel
// below. The page comes from a module loaded by path.
class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // Loads the module, creates and places its page and loads `variable` into
  // it. `variablePath`, when not empty, is where Apply saves the variable.
  // Throws PluginError when the module cannot give a page.
  PropertiesDialog(const std::string& pluginPath, HostVariable& variable,
                   HostDialogContext& context, QString variablePath, QWidget* parent = nullptr);
  ~PropertiesDialog() override;

  // Changes the variable's data type and tells the pages (event type 1).
  void ChangeDataType(std::int32_t code);
  void SetInitialValueUsed(bool used);
  // Lets the page write the edit, then saves the variable (if it has a file).
  // Returns false, with the reason in the status line, when saving fails.
  bool ApplyChanges();
  bool RequestHelp();

  // The widget the page built itself into.
  QWidget* PageArea() const;
  QString StatusText() const;

 private:
  void PlacePage();
  // Lets go of the page: its events, its reference, then its widgets.
  void ReleasePage();
  void ShowStatus(const QString& text);

  HostVariable& m_variable;
  HostDialogContext& m_context;
  QString m_variablePath;
  std::unique_ptr<PluginModule> m_module;
  PageReference m_page;
  HostPageParent* m_pageParent = nullptr;
  QTreeWidget* m_tree = nullptr;
  QStackedWidget* m_pages = nullptr;
  QComboBox* m_typeBox = nullptr;
  QCheckBox* m_useInitialValue = nullptr;
  QLabel* m_pageTitle = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace tl::host
