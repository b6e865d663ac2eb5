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
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace tl::host {

class VariableFile;

// The data types the dialog offers, with their codes. The labels are
// translated in the dialog's context.
struct DataTypeChoice {
  const char* label;
  std::int32_t code;
};
const std::vector<DataTypeChoice>& DataTypeChoices();

// A properties dialog for one shared variable: the page tree on the left,
// the chosen page on the right, the variable's data type and whether its
// initial value is used above the pages, and Help, Apply, OK and Cancel
// below. The page comes from a module loaded by path.
//
// The data type chosen in its list reaches the pages once the user has
// picked it (the list closed, focus gone elsewhere, or Apply), not at each
// arrow-key or wheel step. While "Use initial value" is clear the page's
// editors are disabled and keep what they show. Apply is enabled once
// something changed; a save that fails is shown in a message box and the
// dialog stays open with the edit. F1 is Help.
class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // Loads the module, creates and places its page and loads `variable` into
  // it. `file`, when given, is where Apply saves the variable; it must
  // outlive the dialog. Throws PluginError when the module cannot give a
  // page.
  PropertiesDialog(const std::string& pluginPath, HostVariable& variable,
                   HostDialogContext& context, VariableFile* file, QWidget* parent = nullptr);
  ~PropertiesDialog() override;

  // Changes the variable's data type and tells the pages (event type 1).
  void ChangeDataType(std::int32_t code);
  void SetInitialValueUsed(bool used);
  // Commits the data type shown in the list, lets the page write the edit,
  // then saves the variable (if it has a file). Returns false when saving
  // fails, after showing the reason in a message box (object name
  // "saveFailure") that does not block.
  bool ApplyChanges();
  bool RequestHelp();

  // The widget the page built itself into.
  QWidget* PageArea() const;
  QString StatusText() const;
  // Whether anything changed since the dialog opened or was last applied.
  bool HasChanges() const { return m_changed; }

 private slots:
  void PageEdited();

 private:
  void CommitDataType();
  void SetChanged(bool changed);
  void WatchPageEditors();
  void FocusFirstEditor();
  void PlacePage();
  // Lets go of the page: its events, its reference, then its widgets.
  void ReleasePage();
  void ShowStatus(const QString& text);

  HostVariable& m_variable;
  HostDialogContext& m_context;
  VariableFile* m_file;
  std::unique_ptr<PluginModule> m_module;
  PageReference m_page;
  HostPageParent* m_pageParent = nullptr;
  QTreeWidget* m_tree = nullptr;
  QStackedWidget* m_pages = nullptr;
  QComboBox* m_typeBox = nullptr;
  QCheckBox* m_useInitialValue = nullptr;
  QLabel* m_pageTitle = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_apply = nullptr;
  bool m_changed = false;
};

}  // namespace tl::host
