// SPDX-License-Identifier: MIT
#include "host/PropertiesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <iterator>

#include "host/VariableFile.h"
#include "source/variable/dialog/PageContract.h"

namespace tl::host {

namespace {
const std::u16string kInitialValueFeature(std::begin(dialog::kInitialValueFeature),
                                          std::end(dialog::kInitialValueFeature) - 1);

// How much of a variable's name the dialog shows: a name is at most a
// line, however long the file makes it.
constexpr int kShownNameLength = 200;

QString FromWide(const kestrel::DLLWString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.c_str()),
                            static_cast<int>(text.length()));
}

QString ShownName(const std::string& name) {
  // Only the start is decoded: a name of megabytes costs nothing to show.
  const std::size_t bytes = std::min<std::size_t>(name.size(), kShownNameLength * 4);
  QString text = QString::fromUtf8(name.data(), static_cast<int>(bytes));
  if (text.size() > kShownNameLength || bytes < name.size()) {
    text.truncate(kShownNameLength);
    text += QChar(0x2026);
  }
  return text;
}

// The data-type list: the wheel turns it only when it has focus (a wheel
// over the dialog scrolls, it does not change the type), and closing its
// list, or leaving it, tells `onPicked`.
class DataTypeBox final : public QComboBox {
 public:
  DataTypeBox() { setFocusPolicy(Qt::StrongFocus); }

  std::function<void()> onPicked;

  void hidePopup() override {
    QComboBox::hidePopup();
    // The picked row becomes current only after the list is hidden.
    QTimer::singleShot(0, this, [this] {
      if (onPicked) onPicked();
    });
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (hasFocus()) {
      QComboBox::wheelEvent(event);
    } else {
      event->ignore();
    }
  }
  void focusOutEvent(QFocusEvent* event) override {
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && onPicked) onPicked();
  }
};

}  // namespace

const std::vector<DataTypeChoice>& DataTypeChoices() {
  static const std::vector<DataTypeChoice> choices = {
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "Double (1)"), dialog::kTypeCodeDouble},
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "32-bit bit array (7)"),
       dialog::kTypeCodeBitArray32},
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "32-bit bit array (13)"),
       dialog::kTypeCodeBitArray32Alias},
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "Boolean (10)"), dialog::kTypeCodeBoolean},
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "String (11)"), dialog::kTypeCodeString},
      {QT_TRANSLATE_NOOP("tl::host::PropertiesDialog", "Unsupported type (5)"), 5},
  };
  return choices;
}

PropertiesDialog::PropertiesDialog(const std::string& pluginPath, HostVariable& variable,
                                   HostDialogContext& context, VariableFile* file, QWidget* parent)
    : QDialog(parent),
      m_variable(variable),
      m_context(context),
      m_file(file),
      m_module(std::make_unique<PluginModule>(pluginPath)) {
  setObjectName(QStringLiteral("propertiesDialog"));
  setWindowTitle(tr("Shared Variable Properties - %1").arg(ShownName(variable.name)));

  m_tree = new QTreeWidget;
  m_tree->setObjectName(QStringLiteral("pageTree"));
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(false);
  m_tree->setMinimumWidth(150);
  m_tree->setMaximumWidth(200);
  m_tree->setAccessibleName(tr("Pages"));

  auto* typeBox = new DataTypeBox;
  typeBox->onPicked = [this] { CommitDataType(); };
  m_typeBox = typeBox;
  m_typeBox->setObjectName(QStringLiteral("dataType"));
  for (const DataTypeChoice& choice : DataTypeChoices()) {
    m_typeBox->addItem(tr(choice.label), choice.code);
  }
  m_useInitialValue = new QCheckBox(tr("&Use initial value"));
  m_useInitialValue->setObjectName(QStringLiteral("useInitialValue"));
  auto* nameLabel = new QLabel(ShownName(variable.name));
  nameLabel->setObjectName(QStringLiteral("variableName"));
  nameLabel->setTextFormat(Qt::PlainText);
  nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* variableForm = new QFormLayout;
  variableForm->addRow(tr("Variable:"), nameLabel);
  variableForm->addRow(tr("&Data type:"), m_typeBox);
  variableForm->addRow(QString(), m_useInitialValue);

  m_pages = new QStackedWidget;
  m_pages->setObjectName(QStringLiteral("pageArea"));
  m_pageParent = new HostPageParent(context);
  m_pageParent->setObjectName(QStringLiteral("pageParent"));
  m_pages->addWidget(m_pageParent);

  // The page sits in a framed area under its title, as every page of the
  // dialog does.
  m_pageTitle = new QLabel;
  m_pageTitle->setObjectName(QStringLiteral("pageTitle"));
  QFont titleFont = m_pageTitle->font();
  titleFont.setBold(true);
  m_pageTitle->setFont(titleFont);
  auto* pageFrame = new QFrame;
  pageFrame->setFrameShape(QFrame::StyledPanel);
  auto* pageLayout = new QVBoxLayout(pageFrame);
  pageLayout->addWidget(m_pageTitle);
  pageLayout->addWidget(m_pages, 1);

  auto* right = new QVBoxLayout;
  right->addLayout(variableForm);
  right->addWidget(pageFrame, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(m_tree);
  body->addLayout(right, 1);

  auto* top = new QVBoxLayout(this);
  top->addLayout(body, 1);

  m_context.onHelp = [this](const HelpRequest& request) {
    ShowStatus(
        tr("Help asked for topic \"%1\" of help file \"%2\".")
            .arg(QString::fromStdString(request.topic), QString::fromStdString(request.file)));
  };

  // A failure here still takes the page's widgets away before the module
  // that holds their code is unloaded.
  try {
    m_page.reset(m_module->CreatePage());
    PlacePage();
    m_page->CreateWidgets(m_pageParent);
    m_page->Load(&m_variable);
  } catch (const std::exception& error) {
    // The exception may carry the module's code (on Windows its destructor
    // is reached through the module): it ends here, its text copied, before
    // the module is unloaded.
    const std::string reason = error.what();
    ReleasePage();
    throw PluginError("the page could not be built: " + reason);
  } catch (...) {
    ReleasePage();
    throw PluginError("the page could not be built");
  }

  // The status line and the buttons join the dialog after the page's
  // widgets, so that Tab moves from the page's editor on to the buttons.
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::Apply | QDialogButtonBox::Help);
  buttons->setObjectName(QStringLiteral("buttons"));
  // Every button has a mnemonic, in every language.
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
  buttons->button(QDialogButtonBox::Apply)->setText(tr("&Apply"));
  buttons->button(QDialogButtonBox::Help)->setText(tr("&Help"));
  m_apply = buttons->button(QDialogButtonBox::Apply);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (ApplyChanges()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { RequestHelp(); });
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { RequestHelp(); });
  top->addWidget(m_status);
  top->addWidget(buttons);

  const int typeIndex = m_typeBox->findData(m_variable.typeCode);
  if (typeIndex >= 0) {
    m_typeBox->setCurrentIndex(typeIndex);
  } else {
    m_typeBox->addItem(tr("Type code %1").arg(m_variable.typeCode), m_variable.typeCode);
    m_typeBox->setCurrentIndex(m_typeBox->count() - 1);
  }
  m_useInitialValue->setChecked(m_variable.HasFeature(kInitialValueFeature));
  m_pages->setEnabled(m_useInitialValue->isChecked());
  connect(m_useInitialValue, &QCheckBox::toggled, this, [this](bool used) {
    m_pages->setEnabled(used);
    SetChanged(true);
  });
  WatchPageEditors();
  SetChanged(false);
  FocusFirstEditor();
  resize(620, 300);
}

PropertiesDialog::~PropertiesDialog() {
  // QDialog hides the window after this, which takes focus from the list:
  // nothing of this dialog may be told any more.
  static_cast<DataTypeBox*>(m_typeBox)->onPicked = nullptr;
  ReleasePage();
}

void PropertiesDialog::ReleasePage() {
  m_context.onHelp = nullptr;
  // The page never removes its listener: no event may reach it once the last
  // reference is gone.
  m_context.events.Clear();
  m_page.reset();
  // The page's widgets were built by the module's code; they go before the
  // module is unloaded.
  delete m_pages;
  m_pages = nullptr;
}

void PropertiesDialog::PlacePage() {
  // Each element of the page's path is a level of the tree; the page is the
  // last one, shown under its title.
  QTreeWidgetItem* parentItem = nullptr;
  const auto& path = m_page->GetPath();
  const std::size_t levels = path.size();
  for (std::size_t i = 0; i < levels; ++i) {
    const QString text = i + 1 == levels ? FromWide(m_page->GetTitle()) : FromWide(path[i]);
    QTreeWidgetItem* item = nullptr;
    const int count =
        parentItem != nullptr ? parentItem->childCount() : m_tree->topLevelItemCount();
    for (int k = 0; k < count && item == nullptr; ++k) {
      QTreeWidgetItem* candidate =
          parentItem != nullptr ? parentItem->child(k) : m_tree->topLevelItem(k);
      if (candidate->text(0) == text) item = candidate;
    }
    if (item == nullptr) {
      item = parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
      item->setText(0, text);
    }
    parentItem = item;
  }
  if (parentItem == nullptr) {
    parentItem = new QTreeWidgetItem(m_tree);
    parentItem->setText(0, FromWide(m_page->GetTitle()));
  }
  m_pageTitle->setText(FromWide(m_page->GetTitle()));
  m_tree->expandAll();
  m_tree->setCurrentItem(parentItem);
}

void PropertiesDialog::WatchPageEditors() {
  // A change of any value the page's controls hold counts: the notify
  // signal of each control's user property (a spin box's value, a check
  // box's state, a line's text), and the text of every line, which a spin
  // box of the page's own may set.
  const QMetaMethod edited = metaObject()->method(metaObject()->indexOfSlot("PageEdited()"));
  for (QWidget* widget : m_pageParent->findChildren<QWidget*>()) {
    const QMetaProperty user = widget->metaObject()->userProperty();
    if (user.isValid() && user.hasNotifySignal())
      connect(widget, user.notifySignal(), this, edited);
  }
  for (auto* line : m_pageParent->findChildren<QLineEdit*>()) {
    connect(line, &QLineEdit::textChanged, this, &PropertiesDialog::PageEdited);
  }
}

void PropertiesDialog::PageEdited() { SetChanged(true); }

void PropertiesDialog::FocusFirstEditor() {
  // The first control of the page the user can reach, else the check box
  // that makes the page usable.
  for (QWidget* widget = m_pageParent->nextInFocusChain(); widget != m_pageParent;
       widget = widget->nextInFocusChain()) {
    if (!m_pageParent->isAncestorOf(widget)) break;
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabledTo(this) &&
        widget->isVisibleTo(this) && widget->focusProxy() == nullptr) {
      widget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  m_useInitialValue->setFocus(Qt::OtherFocusReason);
}

void PropertiesDialog::SetChanged(bool changed) {
  m_changed = changed;
  if (m_apply != nullptr) m_apply->setEnabled(changed);
}

void PropertiesDialog::CommitDataType() {
  // The list may lose focus while the dialog is taken down.
  if (m_page) ChangeDataType(m_typeBox->currentData().toInt());
}

void PropertiesDialog::ChangeDataType(std::int32_t code) {
  if (code == m_variable.typeCode) return;
  SetChanged(true);
  m_variable.typeCode = code;
  const bool usedBefore = m_variable.HasFeature(kInitialValueFeature);
  HostEvent event(dialog::kEventDataTypeChanged, &m_variable);
  m_context.events.Send(event);
  // A page follows the type only while its value is in use; otherwise the
  // dialog shows the variable afresh so that the fitting editor appears.
  if (!m_variable.HasFeature(kInitialValueFeature)) m_page->Load(&m_variable);
  const int index = m_typeBox->findData(code);
  if (index >= 0 && index != m_typeBox->currentIndex()) {
    const QSignalBlocker block(m_typeBox);
    m_typeBox->setCurrentIndex(index);
  }
  // The check box stays as the user left it unless the page changed the
  // feature.
  const bool used = m_variable.HasFeature(kInitialValueFeature);
  if (used != usedBefore) m_useInitialValue->setChecked(used);
}

void PropertiesDialog::SetInitialValueUsed(bool used) { m_useInitialValue->setChecked(used); }

bool PropertiesDialog::ApplyChanges() {
  CommitDataType();
  m_page->Apply(&m_variable, m_useInitialValue->isChecked());
  if (m_file == nullptr) {
    ShowStatus(tr("Applied."));
    SetChanged(false);
    return true;
  }
  try {
    m_file->Save(m_variable);
  } catch (const VariableFileError& error) {
    // The edit stays in the dialog; the box says why, and screen readers
    // announce it as an alert.
    const QString reason = QString::fromUtf8(error.what());
    ShowStatus(tr("Applied, but not saved."));
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saveFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
  }
  ShowStatus(tr("Applied and saved to %1.").arg(m_file->Path()));
  SetChanged(false);
  return true;
}

bool PropertiesDialog::RequestHelp() {
  const bool shown = m_page->ShowHelp();
  if (!shown) ShowStatus(tr("The help topic could not be shown."));
  return shown;
}

QWidget* PropertiesDialog::PageArea() const { return m_pageParent; }

QString PropertiesDialog::StatusText() const { return m_status->text(); }

void PropertiesDialog::ShowStatus(const QString& text) { m_status->setText(text); }

}  // namespace tl::host
