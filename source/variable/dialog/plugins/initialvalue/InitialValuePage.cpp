// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/InitialValuePage.h"

#include <QHBoxLayout>
#include <QObject>
#include <QStackedWidget>
#include <QString>
#include <iterator>

#include "osdep/Exception.h"
#include "osdep/ReleaseAssert.h"
#include "osdep/WChar.h"
#include "source/variable/dialog/DialogContext.h"
#include "source/variable/dialog/DialogServices.h"
#include "source/variable/dialog/Event.h"
#include "source/variable/dialog/EventSource.h"
#include "source/variable/dialog/FeatureCatalog.h"
#include "source/variable/dialog/PageContract.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/Variable.h"
#include "source/variable/dialog/plugins/initialvalue/PaneTextForm.h"
#include "source/variable/dialog/plugins/initialvalue/_AnalogPane.h"
#include "source/variable/dialog/plugins/initialvalue/_BitArrayPane.h"
#include "source/variable/dialog/plugins/initialvalue/_BooleanPane.h"
#include "source/variable/dialog/plugins/initialvalue/_StringPane.h"

namespace tl::variable::dialog::plugins {

using kestrel::DLLString;
using kestrel::DLLVector;
using kestrel::DLLWString;
namespace exception = kestrel::exception;

namespace {

const char kHelpTopic[] = "initial_value_page.html";
const char kManagerHelpFile[] = "mgrkestrel.chm";
const char kDevelopmentHelpFile[] = "devkestrel.chm";
const char kSourceFile[] = "source\\variable\\dialog\\plugins\\initialvalue\\InitialValuePage";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kUnsupportedType = 94;
}  // namespace site

DLLWString MakeTitle() {
  const QString title = QObject::tr(kInitialValueTitle);
  const auto* units = reinterpret_cast<const kestrel::WChar*>(title.utf16());
  return DLLWString(units, units + title.size());
}

// The vector cannot be copied, so it is built in place; a failed build
// leaves no object behind.
struct PagePath {
  PagePath() { elements.push_back(DLLWString(kInitialValuePathElement)); }
  DLLVector<DLLWString> elements{1};
};

_Pane* CurrentPane(QStackedWidget* stack) { return dynamic_cast<_Pane*>(stack->currentWidget()); }

template <class PaneClass>
QWidget* MakePane() {
  return new PaneClass;
}

// The panes in stack order (InitialValuePage::PaneIndex): how each is made,
// its object name and its stored text.
struct PaneKind {
  QWidget* (*make)();
  const char* objectName;
  const PaneTextForm* textForm;
};
const PaneKind kPaneKinds[] = {
    {&MakePane<_AnalogPane>, "analogPane", &_AnalogPane::kTextForm},
    {&MakePane<_BitArrayPane>, "bitArrayPane", &_BitArrayPane::kTextForm},
    {&MakePane<_BooleanPane>, "booleanPane", &_BooleanPane::kTextForm},
    {&MakePane<_StringPane>, "stringPane", &_StringPane::kTextForm},
};

// The stored text of the pane at `index`, or null where there is none.
const PaneTextForm* TextFormFor(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(std::size(kPaneKinds))) return nullptr;
  return kPaneKinds[index].textForm;
}

}  // namespace

// The title and the path are built by the first page that is asked, kept for
// the module's life and shared by all its pages; a failed build is tried
// again on the next call.
const DLLWString& InitialValuePage::GetTitle() const {
  static const DLLWString title = MakeTitle();
  return title;
}

const DLLVector<DLLWString>& InitialValuePage::GetPath() const {
  static const PagePath path;
  return path.elements;
}

const DLLVector<DLLWString>& InitialValuePage::GetSecondaryPath() const { return GetPath(); }

bool InitialValuePage::IsValid() const { return true; }

bool InitialValuePage::IsVisible() const { return true; }

void InitialValuePage::RequireWidgets() const {
  if (m_context == nullptr || m_stack == nullptr) {
    throw exception::InvalidOperation();
  }
}

void InitialValuePage::CreateWidgets(QWidget* parent) {
  // Built once: a second listener would see every event twice.
  if (m_context != nullptr) throw exception::InvalidOperation();
  auto* host = dynamic_cast<PageParentWidget*>(parent);
  if (host == nullptr) throw exception::InvalidArgument();
  DialogContext* context = host->GetDialogContext();
  if (context == nullptr) throw exception::InvalidArgument();
  m_context = context;
  m_context->GetEventSource()->AddListener(this);

  m_stack = new QStackedWidget;
  m_stack->setObjectName(QStringLiteral("initialValueStack"));
  m_stack->setAccessibleName(QObject::tr("Initial value editor"));
  for (const PaneKind& kind : kPaneKinds) {
    QWidget* pane = kind.make();
    pane->setObjectName(QString::fromLatin1(kind.objectName));
    m_stack->addWidget(pane);
  }

  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_stack, 0, Qt::AlignTop);
  layout->addStretch(1);
  parent->setLayout(layout);
}

std::int32_t InitialValuePage::PaneIndexFor(Variable* variable) {
  std::int32_t code = 0;
  m_context->GetServices()->GetTypeCode(variable->GetDataType(), &code, nullptr, nullptr);
  switch (code) {
    case kTypeCodeDouble:
      return kAnalogPane;
    case kTypeCodeBitArray32:
    case kTypeCodeBitArray32Alias:
      return kBitArrayPane;
    case kTypeCodeBoolean:
      return kBooleanPane;
    case kTypeCodeString:
      return kStringPane;
    default:
      kestrel::osdep::ReleaseAssert("false",
                                    "Initial value page does not support current data type.",
                                    kSourceFile, site::kUnsupportedType);
      return -1;
  }
}

QVariant InitialValuePage::DefaultValueFor(std::int32_t index) {
  const PaneTextForm* form = TextFormFor(index);
  return form != nullptr ? form->defaultValue() : QVariant();
}

void InitialValuePage::Load(Variable* variable) {
  RequireWidgets();
  if (variable == nullptr) throw exception::InvalidArgument();
  // Until this variable is shown, Apply(true) leaves it alone: a Load that
  // fails half way shows what belongs to another variable.
  m_typeShown = false;

  DLLString text;
  try {
    variable->GetProperty(DLLString(kInitialValueProperty), text);
  } catch (const exception::NotFound&) {
    text = "";
  }

  const std::int32_t index = PaneIndexFor(variable);
  const PaneTextForm* form = TextFormFor(index);
  if (form == nullptr) return;  // a type without pane: nothing changes
  m_stack->setCurrentIndex(index);
  QVariant value;
  try {
    value = form->fromText(text);
  } catch (const exception::UnableToConvert&) {
    value = form->defaultValue();
  }

  if (_Pane* pane = CurrentPane(m_stack)) pane->SetValue(value);
  m_typeShown = true;
}

void InitialValuePage::Apply(Variable* variable, bool enabled) {
  RequireWidgets();
  if (variable == nullptr) throw exception::InvalidArgument();

  const FeatureValue feature =
      m_context->GetFeatureCatalog()->FindFeature(DLLWString(kInitialValueFeature));
  if (!enabled) {
    variable->DisableFeature(feature);
    return;
  }
  // The panes show what the last Load could not: whatever they hold belongs
  // to another variable or type, so nothing is written.
  if (!m_typeShown) return;
  variable->EnableFeature(feature);

  _Pane* pane = CurrentPane(m_stack);
  const QVariant value = pane != nullptr ? pane->GetValue() : QVariant();
  const PaneTextForm* form = TextFormFor(m_stack->currentIndex());
  const DLLString text = form != nullptr ? form->toText(value) : DLLString();
  variable->SetProperty(DLLString(kInitialValueProperty), text);
}

bool InitialValuePage::ShowHelp() {
  RequireWidgets();
  const char* file =
      m_context->GetServices()->IsManagerHost() ? kManagerHelpFile : kDevelopmentHelpFile;
  return m_context->DisplayHelp(kHelpTopic, file) == 0;
}

void InitialValuePage::HandleEvent(Event* event) {
  if (event == nullptr || event->GetType() != kEventDataTypeChanged) return;
  Variable* variable = event->GetVariable();
  if (variable == nullptr || m_stack == nullptr) return;
  if (!variable->IsFeatureEnabled(DLLWString(kInitialValueFeature))) return;
  const std::int32_t index = PaneIndexFor(variable);
  if (index < 0 || index == m_stack->currentIndex()) return;
  QtPage* page = this;
  page->Load(variable);
  page->Apply(variable, true);
}

}  // namespace tl::variable::dialog::plugins
