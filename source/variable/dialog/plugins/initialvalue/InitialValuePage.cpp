// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/InitialValuePage.h"

#include <QHBoxLayout>
#include <QObject>
#include <QStackedWidget>
#include <QString>

#include "osdep/Exception.h"
#include "osdep/ReleaseAssert.h"
#include "osdep/WChar.h"
#include "source/variable/dialog/DialogContext.h"
#include "source/variable/dialog/DialogServices.h"
#include "source/variable/dialog/Event.h"
#include "source/variable/dialog/EventSource.h"
#include "source/variable/dialog/FeatureCatalog.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/Variable.h"
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"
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

const char kValueProperty[] = "Initial Value:Value";
const kestrel::WChar kFeatureName[] = TL_W("Initial Value");
const char kHelpTopic[] = "initial_value_page.html";
const char kManagerHelpFile[] = "mgrkestrel.chm";
const char kDevelopmentHelpFile[] = "devkestrel.chm";
const char kSourceFile[] = "source\\variable\\dialog\\plugins\\initialvalue\\InitialValuePage";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kUnsupportedType = 94;
}  // namespace site

DLLWString MakeTitle() {
  const QString title = QObject::tr("Initial Value");
  const auto* units = reinterpret_cast<const kestrel::WChar*>(title.utf16());
  return DLLWString(units, units + title.size());
}

// The vector cannot be copied, so it is built in place; a failed build
// leaves no object behind.
struct PagePath {
  PagePath() { elements.push_back(DLLWString(kFeatureName)); }
  DLLVector<DLLWString> elements{1};
};

_Pane* CurrentPane(QStackedWidget* stack) { return dynamic_cast<_Pane*>(stack->currentWidget()); }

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
  auto* analog = new _AnalogPane;
  analog->setObjectName(QStringLiteral("analogPane"));
  m_stack->addWidget(analog);
  auto* bitArray = new _BitArrayPane;
  bitArray->setObjectName(QStringLiteral("bitArrayPane"));
  m_stack->addWidget(bitArray);
  auto* boolean = new _BooleanPane;
  boolean->setObjectName(QStringLiteral("booleanPane"));
  m_stack->addWidget(boolean);
  auto* string = new _StringPane;
  string->setObjectName(QStringLiteral("stringPane"));
  m_stack->addWidget(string);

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
  switch (index) {
    case kAnalogPane:
      return QVariant(0.0);
    case kBitArrayPane:
      // Unsigned, the one type the bit-array pane shows.
      return QVariant(0u);
    case kBooleanPane:
      return QVariant(false);
    case kStringPane:
      return QVariant(QString::fromLatin1(""));
    default:
      return QVariant();
  }
}

void InitialValuePage::Load(Variable* variable) {
  RequireWidgets();
  if (variable == nullptr) throw exception::InvalidArgument();

  DLLString text;
  try {
    variable->GetProperty(DLLString(kValueProperty), text);
  } catch (const exception::NotFound&) {
    text = "";
  }

  const std::int32_t index = PaneIndexFor(variable);
  if (index >= 0) m_stack->setCurrentIndex(index);

  QVariant value;
  try {
    switch (index) {
      case kAnalogPane:
        value = QVariant(StringToDouble(text.empty() ? DLLString("0") : text));
        break;
      case kBitArrayPane:
        value = QVariant(static_cast<uint>(StringToUInt32(text.empty() ? DLLString("0") : text)));
        break;
      case kBooleanPane:
        value = QVariant(StringToBoolean(text.empty() ? DLLString("False") : text));
        break;
      case kStringPane:
        value = QVariant(QString::fromLatin1(text.c_str()));
        break;
      default:
        return;
    }
  } catch (const exception::UnableToConvert&) {
    value = DefaultValueFor(index);
    if (!value.isValid()) return;
  }

  if (_Pane* pane = CurrentPane(m_stack)) pane->SetValue(value);
}

void InitialValuePage::Apply(Variable* variable, bool enabled) {
  RequireWidgets();
  if (variable == nullptr) throw exception::InvalidArgument();

  const FeatureValue feature =
      m_context->GetFeatureCatalog()->FindFeature(DLLWString(kFeatureName));
  if (!enabled) {
    variable->DisableFeature(feature);
    return;
  }
  variable->EnableFeature(feature);

  _Pane* pane = CurrentPane(m_stack);
  const QVariant value = pane != nullptr ? pane->GetValue() : QVariant();
  DLLString text;
  switch (m_stack->currentIndex()) {
    case kAnalogPane:
      text = DoubleToString(value.toDouble());
      break;
    case kBitArrayPane:
      text = UInt32ToString(value.toUInt());
      break;
    case kBooleanPane:
      text = BooleanToString(value.toBool());
      break;
    case kStringPane:
      // Up to the first NUL, which 8-bit text cannot carry.
      text = value.toString().toLatin1().constData();
      break;
    default:
      break;
  }
  variable->SetProperty(DLLString(kValueProperty), text);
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
  if (!variable->IsFeatureEnabled(DLLWString(kFeatureName))) return;
  const std::int32_t index = PaneIndexFor(variable);
  if (index < 0 || index == m_stack->currentIndex()) return;
  QtPage* page = this;
  page->Load(variable);
  page->Apply(variable, true);
}

}  // namespace tl::variable::dialog::plugins
