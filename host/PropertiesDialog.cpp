// SPDX-License-Identifier: MIT
#include "host/PropertiesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/VariableFile.h"

namespace tl::host {

namespace {
const std::u16string kInitialValueFeature = u"Initial Value";

QString FromWide(const kestrel::DLLWString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.c_str()),
                            static_cast<int>(text.length()));
}
}  // namespace

const std::vector<DataTypeChoice>& DataTypeChoices() {
  static const std::vector<DataTypeChoice> choices = {
      {"Double (1)", dialog::kTypeCodeDouble},
      {"32-bit bit array (7)", dialog::kTypeCodeBitArray32},
      {"32-bit bit array (13)", dialog::kTypeCodeBitArray32Alias},
      {"Boolean (10)", dialog::kTypeCodeBoolean},
      {"String (11)", dialog::kTypeCodeString},
      {"Unsupported type (5)", 5},
  };
  return choices;
}

PropertiesDialog::PropertiesDialog(const std::string& pluginPath, HostVariable& variable,
                                   HostDialogContext& context, QString variablePath,
                                   QWidget* parent)
    : QDialog(parent),
      m_variable(variable),
      m_context(context),
      m_variablePath(std::move(variablePath)),
      m_module(std::make_unique<PluginModule>(pluginPath)) {
  setObjectName(QStringLiteral("propertiesDialog"));
  setWindowTitle(
      QStringLiteral("Shared Variable Properties - %1").arg(QString::fromStdString(variable.name)));

  m_tree = new QTreeWidget;
  m_tree->setObjectName(QStringLiteral("pageTree"));
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(false);
  m_tree->setMinimumWidth(150);
  m_tree->setMaximumWidth(200);

  m_typeBox = new QComboBox;
  m_typeBox->setObjectName(QStringLiteral("dataType"));
  for (const DataTypeChoice& choice : DataTypeChoices()) {
    m_typeBox->addItem(QString::fromLatin1(choice.label), choice.code);
  }
  m_useInitialValue = new QCheckBox(QStringLiteral("Use initial value"));
  m_useInitialValue->setObjectName(QStringLiteral("useInitialValue"));
  auto* variableForm = new QFormLayout;
  variableForm->addRow(QStringLiteral("Variable:"),
                       new QLabel(QString::fromStdString(variable.name)));
  variableForm->addRow(QStringLiteral("Data type:"), m_typeBox);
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
        QStringLiteral("Help asked for topic \"%1\" of help file \"%2\".")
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
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (ApplyChanges()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { ApplyChanges(); });
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { RequestHelp(); });
  top->addWidget(m_status);
  top->addWidget(buttons);

  const int typeIndex = m_typeBox->findData(m_variable.typeCode);
  if (typeIndex >= 0) {
    m_typeBox->setCurrentIndex(typeIndex);
  } else {
    m_typeBox->addItem(QStringLiteral("Type code %1").arg(m_variable.typeCode),
                       m_variable.typeCode);
    m_typeBox->setCurrentIndex(m_typeBox->count() - 1);
  }
  m_useInitialValue->setChecked(m_variable.HasFeature(kInitialValueFeature));
  connect(m_typeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int index) { ChangeDataType(m_typeBox->itemData(index).toInt()); });
  resize(620, 300);
}

PropertiesDialog::~PropertiesDialog() { ReleasePage(); }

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

void PropertiesDialog::ChangeDataType(std::int32_t code) {
  if (code == m_variable.typeCode) return;
  m_variable.typeCode = code;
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
  m_useInitialValue->setChecked(m_variable.HasFeature(kInitialValueFeature));
}

void PropertiesDialog::SetInitialValueUsed(bool used) { m_useInitialValue->setChecked(used); }

bool PropertiesDialog::ApplyChanges() {
  m_page->Apply(&m_variable, m_useInitialValue->isChecked());
  if (m_variablePath.isEmpty()) {
    ShowStatus(QStringLiteral("Applied."));
    return true;
  }
  try {
    SaveVariable(m_variablePath, m_variable);
  } catch (const VariableFileError& error) {
    ShowStatus(
        QStringLiteral("Applied, but not saved: %1").arg(QString::fromLocal8Bit(error.what())));
    return false;
  }
  ShowStatus(QStringLiteral("Applied and saved to %1.").arg(m_variablePath));
  return true;
}

bool PropertiesDialog::RequestHelp() {
  const bool shown = m_page->ShowHelp();
  if (!shown) ShowStatus(QStringLiteral("The help topic could not be shown."));
  return shown;
}

QWidget* PropertiesDialog::PageArea() const { return m_pageParent; }

QString PropertiesDialog::StatusText() const { return m_status->text(); }

void PropertiesDialog::ShowStatus(const QString& text) { m_status->setText(text); }

}  // namespace tl::host
