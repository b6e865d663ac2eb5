// SPDX-License-Identifier: MIT
// The page's paths as a host drives them: CreateWidgets, Load, Apply,
// ShowHelp and events, with the stand-in host's own objects. Built twice:
// with the page linked in, and (TL_PAGE_FROM_MODULE) with the page taken
// from the built module through dlopen, as the host takes it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"
#include "osdep/testing/FailAllocation.h"
#include "source/variable/dialog/GetInterface.h"
#include "tests/variable/PageHarness.h"
#include "tests/variable/QtPrinters.h"

#ifndef TL_PAGE_FROM_MODULE
#include "source/variable/dialog/plugins/initialvalue/InitialValuePage.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"
#endif

namespace tl::testing {
namespace {

using host::HostDialogContext;
using host::HostEvent;
using host::HostPageParent;
using host::HostVariable;
using host::PageReference;
using kestrel::DLLWString;
using kestrel::WChar;

const char kValue[] = "Initial Value:Value";
const std::u16string kFeature = u"Initial Value";

QString FromWide(const DLLWString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.c_str()),
                            static_cast<int>(text.length()));
}

// Where pages come from: the linked-in entry point, or the module's.
class PageSource {
 public:
  PageSource() {
#ifdef TL_PAGE_FROM_MODULE
    m_module = std::make_unique<host::PluginModule>(TL_INITIALVALUE_MODULE);
    m_entry = m_module->Entry();
#else
    m_entry = &::GetInterface;
#endif
  }
  GetInterfaceFunction Entry() const { return m_entry; }
  dialog::QtPage* NewPage() const {
    return static_cast<dialog::QtPage*>(m_entry(TL_W("tl.variable.dialog.Page")));
  }

 private:
#ifdef TL_PAGE_FROM_MODULE
  std::unique_ptr<host::PluginModule> m_module;
#endif
  GetInterfaceFunction m_entry = nullptr;
};

// A built page in a host dialog. Members go in reverse: the page's reference
// first, then the widgets, last the module that holds their code.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.reset(source.NewPage());
    ASSERT_TRUE(page);
    page->AddRef();
    page->CreateWidgets(parent.get());
  }

  // Gives the variable a type and (unless null) a stored text, then loads it.
  void LoadVariable(std::int32_t code, const char* stored, bool featureOn = true) {
    variable.typeCode = code;
    variable.properties.clear();
    if (stored != nullptr) variable.properties[kValue] = stored;
    variable.features.clear();
    if (featureOn) variable.features.insert(kFeature);
    page->Load(&variable);
  }

  int CurrentIndex() { return PageStack(*parent)->currentIndex(); }
  std::string Stored() {
    const auto found = variable.properties.find(kValue);
    return found != variable.properties.end() ? found->second : std::string("<absent>");
  }

  PageSource source;
  HostDialogContext context;
  HostVariable variable{context.catalog};
  std::unique_ptr<HostPageParent> parent = std::make_unique<HostPageParent>(context);
  PageReference page;
};

TEST(GetInterface, AnswersOnlyTheExactName) {
  PageSource source;
  const WChar* wrong[] = {TL_W("tl.variable.dialog.page"),
                          TL_W("TL.VARIABLE.DIALOG.PAGE"),
                          TL_W("tl.variable.dialog.Page "),
                          TL_W(" tl.variable.dialog.Page"),
                          TL_W("tl.variable.dialog.Pag"),
                          TL_W(""),
                          nullptr};
  for (const WChar* name : wrong) {
    SCOPED_TRACE(name == nullptr
                     ? "null"
                     : QString::fromUtf16(reinterpret_cast<const char16_t*>(name)).toStdString());
    EXPECT_EQ(source.Entry()(name), nullptr);
  }
  dialog::QtPage* first = source.NewPage();
  dialog::QtPage* second = source.NewPage();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  first->AddRef();
  second->AddRef();
  first->Release();
  second->Release();
}

TEST(GetInterface, OutOfMemoryGivesBadAllocAndNoPage) {
  PageSource source;
  kestrel::testing::AllocationFailureScope refuse(1);
  try {
    source.NewPage();
    ADD_FAILURE() << "a page was made without memory";
  } catch (const std::bad_alloc& error) {
    EXPECT_STREQ(error.what(), "bad allocation");
  }
}

#ifndef TL_PAGE_FROM_MODULE
TEST(GetInterface, NewPageHasCountZeroAndTheLastReleaseDeletesIt) {
  auto* page = static_cast<dialog::QtPage*>(::GetInterface(TL_W("tl.variable.dialog.Page")));
  auto* implementation = static_cast<variable::dialog::plugins::InitialValuePage*>(page);
  EXPECT_EQ(implementation->GetCount(), 0);
  page->AddRef();
  page->AddRef();
  EXPECT_EQ(implementation->GetCount(), 2);
  page->Release();
  EXPECT_EQ(implementation->GetCount(), 1);
  page->Release();  // deleted here; the leak checker of the sanitizer build sees it
}

// The operations' places in the page's table are the boundary itself: a
// pointer to a virtual member holds its table offset plus one (the Itanium
// C++ ABI used by GCC and Clang).
#if defined(__GNUC__) && !defined(_WIN32)
template <class Member>
std::ptrdiff_t SlotOf(Member member) {
  std::ptrdiff_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(PageInterface, OperationsInSlotOrder) {
  using dialog::QtPage;
  EXPECT_EQ(SlotOf(&QtPage::AddRef), 0);
  EXPECT_EQ(SlotOf(&QtPage::Release), 1);
  EXPECT_EQ(SlotOf(&QtPage::GetTitle), 2);
  EXPECT_EQ(SlotOf(&QtPage::GetPath), 3);
  EXPECT_EQ(SlotOf(&QtPage::GetSecondaryPath), 4);
  EXPECT_EQ(SlotOf(&QtPage::Load), 5);
  EXPECT_EQ(SlotOf(&QtPage::Apply), 6);
  EXPECT_EQ(SlotOf(&QtPage::IsValid), 7);
  EXPECT_EQ(SlotOf(&QtPage::ShowHelp), 8);
  EXPECT_EQ(SlotOf(&QtPage::IsVisible), 9);
  EXPECT_EQ(SlotOf(&QtPage::CreateWidgets), 10);
  EXPECT_EQ(SlotOf(&dialog::EventListener::HandleEvent), 2);  // after the two destructor entries
  // The page, its Page and its IRefCounted parts share one address.
  auto* page = new variable::dialog::plugins::InitialValuePage;
  EXPECT_EQ(static_cast<void*>(static_cast<kestrel::IRefCounted*>(page)),
            static_cast<void*>(static_cast<QtPage*>(page)));
  page->AddRef();
  page->Release();
}

// A host's event hands out a reference to its variable pointer, so that a
// host overriding it with exactly that type builds without a warning.
static_assert(std::is_same_v<decltype(&variable::dialog::Event::GetVariable),
                             variable::dialog::Variable*& (variable::dialog::Event::*)()>);

// The host's objects and the pane interface: each interface's operations
// stand in this order in its table (a host may have more in between).
TEST(PageInterface, HostAndPaneOperationsInTableOrder) {
  struct Row {
    const char* interfaceName;
    std::vector<std::ptrdiff_t> order;
  };
  using namespace dialog;
  const Row rows[] = {
      {"DialogContext",
       {SlotOf(&DialogContext::GetFeatureCatalog), SlotOf(&DialogContext::GetServices),
        SlotOf(&DialogContext::GetEventSource), SlotOf(&DialogContext::DisplayHelp)}},
      {"DialogServices",
       {SlotOf(&DialogServices::IsManagerHost), SlotOf(&DialogServices::GetTypeCode)}},
      {"Variable",
       {SlotOf(&Variable::GetDataType), SlotOf(&Variable::GetProperty),
        SlotOf(&Variable::IsFeatureEnabled), SlotOf(&Variable::EnableFeature),
        SlotOf(&Variable::DisableFeature), SlotOf(&Variable::SetProperty)}},
      {"Event", {SlotOf(&Event::GetType), SlotOf(&Event::GetVariable)}},
      {"_Pane",
       {SlotOf(&variable::dialog::plugins::_Pane::GetValue),
        SlotOf(&variable::dialog::plugins::_Pane::SetValue)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.interfaceName);
    for (std::size_t i = 1; i < row.order.size(); ++i) {
      EXPECT_LT(row.order[i - 1], row.order[i]) << "operation " << i;
    }
  }
  // The pane interface has nothing before its two operations.
  EXPECT_EQ(SlotOf(&variable::dialog::plugins::_Pane::GetValue), 0);
  EXPECT_EQ(SlotOf(&variable::dialog::plugins::_Pane::SetValue), 1);
}
#endif
#endif

TEST(PageObject, TitleAndPathAreSharedModuleTexts) {
  PageSource source;
  PageReference first(source.NewPage());
  PageReference second(source.NewPage());
  first->AddRef();
  second->AddRef();
  EXPECT_EQ(FromWide(first->GetTitle()), QStringLiteral("Initial Value"));
  EXPECT_EQ(&first->GetTitle(), &second->GetTitle());
  const auto& path = first->GetPath();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(FromWide(path[0]), QStringLiteral("Initial Value"));
  EXPECT_EQ(&first->GetPath(), &second->GetPath());
  EXPECT_EQ(&first->GetSecondaryPath(), &first->GetPath());
  // The two queries answer yes on a page that was never built.
  EXPECT_TRUE(first->IsValid());
  EXPECT_TRUE(first->IsVisible());
}

TEST_F(PageTest, CreateWidgetsBuildsTheStackOfFourPanes) {
  EXPECT_EQ(context.events.ListenerCount(), 1u);
  QStackedWidget* stack = PageStack(*parent);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->parentWidget(), parent.get());
  const char* panes[] = {
      "tl::variable::dialog::plugins::_AnalogPane", "tl::variable::dialog::plugins::_BitArrayPane",
      "tl::variable::dialog::plugins::_BooleanPane", "tl::variable::dialog::plugins::_StringPane"};
  ASSERT_EQ(stack->count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(stack->widget(i)->metaObject()->className(), panes[i]);
    EXPECT_NE(stack->widget(i)->qt_metacast("_Pane"), nullptr);
  }
  EXPECT_EQ(stack->currentIndex(), 0);
  auto* layout = qobject_cast<QHBoxLayout*>(parent->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
  ASSERT_EQ(layout->count(), 2);
  EXPECT_EQ(layout->itemAt(0)->widget(), stack);
  EXPECT_EQ(layout->itemAt(0)->alignment(), Qt::AlignTop);
  EXPECT_EQ(layout->stretch(0), 0);
  EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
  EXPECT_EQ(layout->stretch(1), 1);
}

TEST_F(PageTest, LoadShowsTheStoredValueInThePaneForTheType) {
  struct Row {
    std::int32_t code;
    const char* stored;  // null: the property is absent
    int index;
    const char* shown;
  };
  const Row rows[] = {
      {1, nullptr, 0, "0.000000"},
      {7, nullptr, 1, "0x00000000"},
      {13, nullptr, 1, "0x00000000"},
      {10, nullptr, 2, "unchecked"},
      {11, nullptr, 3, ""},
      {1, "", 0, "0.000000"},
      {1, "2.5", 0, "2.500000"},
      {1, "-1e3 volts", 0, "-1000.000000"},
      {1, "abc", 0, "0.000000"},
      {7, "255", 1, "0x000000ff"},
      {13, "4294967295", 1, "0xffffffff"},
      {7, "abc", 1, "0x00000000"},
      {7, "4294967296", 1, "0x00000000"},
      {10, "TRUE", 2, "checked"},
      {10, "yes", 2, "unchecked"},
      {11, "pump on", 3, "pump on"},
      {11, "caf\xe9", 3, "caf\u00e9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + (row.stored ? row.stored : "<absent>"));
    // Something else is shown first, so a pane that kept its old value shows.
    LoadVariable(row.code, row.code == 11 ? "previous" : (row.code == 10 ? "True" : "77"));
    LoadVariable(row.code, row.stored);
    EXPECT_EQ(CurrentIndex(), row.index);
    EXPECT_EQ(ShownValue(*parent), QString::fromUtf8(row.shown));
  }
}

TEST_F(PageTest, UnsupportedTypeAssertsAtLine94AndChangesNothing) {
  CapturedAssertions assertions;
  LoadVariable(10, "True");
  LoadVariable(5, "False");
  EXPECT_EQ(CurrentIndex(), 2);
  EXPECT_EQ(ShownValue(*parent), QStringLiteral("checked"));
  const auto texts = assertions.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(
      texts[0].find("File: source\\variable\\dialog\\plugins\\initialvalue\\InitialValuePage\n"),
      std::string::npos)
      << texts[0];
  EXPECT_NE(texts[0].find("Line: 94\n"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Message: Initial value page does not support current data type.\n"),
            std::string::npos)
      << texts[0];
}

// A host variable that counts what the page writes into it.
class CountingVariable final : public dialog::Variable {
 public:
  explicit CountingVariable(HostVariable& variable) : inner(variable) {}
  dialog::DataTypeValue GetDataType() override { return inner.GetDataType(); }
  void GetProperty(const kestrel::DLLString& name, kestrel::DLLString& value) override {
    inner.GetProperty(name, value);
  }
  bool IsFeatureEnabled(const DLLWString& name) override { return inner.IsFeatureEnabled(name); }
  void EnableFeature(dialog::FeatureValue feature) override {
    ++enables;
    inner.EnableFeature(feature);
  }
  void DisableFeature(dialog::FeatureValue feature) override {
    ++disables;
    inner.DisableFeature(feature);
  }
  void SetProperty(const kestrel::DLLString& name, const kestrel::DLLString& value) override {
    ++writes;
    inner.SetProperty(name, value);
  }
  HostVariable& inner;
  int enables = 0;
  int disables = 0;
  int writes = 0;
};

// A variable whose type has no pane is left as it is: the panes still show
// the default or another variable's value, and Apply must not store that.
TEST_F(PageTest, ApplyLeavesAVariableOfAnUnsupportedTypeUntouched) {
  CapturedAssertions assertions;
  struct Row {
    const char* name;
    std::int32_t firstCode;  // 0: nothing loaded before
    const char* firstStored;
    bool featureOn;
  };
  const Row rows[] = {
      {"first variable the page sees, feature off", 0, nullptr, false},
      {"after a string variable, feature on", 11, "hello", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.firstCode != 0) LoadVariable(row.firstCode, row.firstStored);
    HostVariable unsupported(context.catalog);
    unsupported.typeCode = 5;
    unsupported.properties[kValue] = row.firstCode != 0 ? "72.500000" : "hello";
    if (row.featureOn) unsupported.features.insert(kFeature);
    const auto before = unsupported.properties;
    CountingVariable counted(unsupported);
    page->Load(&counted);
    page->Apply(&counted, true);
    EXPECT_EQ(counted.writes, 0);
    EXPECT_EQ(counted.enables, 0);
    EXPECT_EQ(unsupported.properties, before);
    EXPECT_EQ(unsupported.HasFeature(kFeature), row.featureOn);
    // Switching the feature off still works as ever, and writes no text.
    page->Apply(&counted, false);
    EXPECT_EQ(counted.disables, 1);
    EXPECT_EQ(counted.writes, 0);
    EXPECT_FALSE(unsupported.HasFeature(kFeature));
  }
  EXPECT_EQ(assertions.Texts().size(), 2u);
  // The next variable the page can show is written again.
  LoadVariable(1, "2.5");
  CountingVariable counted(variable);
  page->Apply(&counted, true);
  EXPECT_EQ(counted.writes, 1);
  EXPECT_EQ(Stored(), "2.500000");
}

// QLineEdit keeps 32767 characters unless told otherwise.
TEST_F(PageTest, LongStringComesBackByteForByte) {
  std::string stored(40000, 'a');
  for (std::size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<char>(1 + i % 255);  // every byte but NUL
  }
  LoadVariable(11, stored.c_str());
  EXPECT_EQ(ShownValue(*parent).size(), 40000);
  page->Apply(&variable, true);
  EXPECT_EQ(Stored().size(), stored.size());
  EXPECT_TRUE(Stored() == stored);
  // A change of type to string loads and applies with no one pressing Apply.
  LoadVariable(1, stored.c_str());
  variable.properties[kValue] = stored;
  variable.typeCode = 11;
  HostEvent changed(dialog::kEventDataTypeChanged, &variable);
  context.events.Send(changed);
  EXPECT_EQ(CurrentIndex(), 3);
  EXPECT_TRUE(Stored() == stored);
}

TEST_F(PageTest, ApplyWritesThePaneValueAsText) {
  struct Row {
    std::int32_t code;
    const char* entered;
    const char* stored;
  };
  const Row rows[] = {
      {1, "2.5", "2.500000"},
      {1, "-0.1234567", "-0.123457"},
      {7, "0x000000FF", "255"},
      {13, "0xffffffff", "4294967295"},
      {10, "checked", "True"},
      {10, "unchecked", "False"},
      {11, "pump on", "pump on"},
      {11, "", ""},
      {11, "caf\u00e9", "caf\xe9"},
      {11, "20 \u20ac", "20 ?"},  // no 8-bit form: Qt's conversion writes '?'
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + row.entered);
    LoadVariable(row.code, nullptr, false);
    EnterValue(*parent, QString::fromUtf8(row.entered));
    page->Apply(&variable, true);
    EXPECT_EQ(Stored(), row.stored);
    EXPECT_TRUE(variable.HasFeature(kFeature));
  }
}

TEST_F(PageTest, ApplyStopsTheTextAtAnEmbeddedNul) {
  LoadVariable(11, nullptr, false);
  EnterValue(*parent, QString::fromUtf16(u"ab\0cd", 5));
  page->Apply(&variable, true);
  EXPECT_EQ(Stored(), "ab");
}

TEST_F(PageTest, UnconvertibleTextIsReplacedByTheDefaultOnApply) {
  LoadVariable(1, "abc");
  page->Apply(&variable, true);
  EXPECT_EQ(Stored(), "0.000000");
}

TEST_F(PageTest, ApplyDisabledSwitchesTheFeatureOffAndKeepsTheText) {
  LoadVariable(1, "2.5");
  EnterValue(*parent, QStringLiteral("9"));
  page->Apply(&variable, false);
  EXPECT_FALSE(variable.HasFeature(kFeature));
  EXPECT_EQ(Stored(), "2.5");
  // Other features are the variable's own business.
  variable.features.insert(u"Logging");
  page->Apply(&variable, true);
  EXPECT_TRUE(variable.HasFeature(kFeature));
  EXPECT_TRUE(variable.HasFeature(u"Logging"));
  EXPECT_EQ(Stored(), "9.000000");
}

TEST_F(PageTest, LoadThenApplyGivesBackWhatWasStored) {
  struct Row {
    std::int32_t code;
    const char* stored;
  };
  for (const Row& row : {Row{1, "-2.500000"}, Row{7, "305419896"}, Row{10, "False"},
                         Row{10, "True"}, Row{11, "caf\xe9 \xff"}}) {
    SCOPED_TRACE(row.stored);
    LoadVariable(row.code, row.stored);
    page->Apply(&variable, true);
    EXPECT_EQ(Stored(), row.stored);
  }
}

TEST_F(PageTest, HostFailuresOtherThanNotFoundReachTheHost) {
  // A variable whose property read fails for another reason.
  class BrokenVariable final : public dialog::Variable {
   public:
    dialog::DataTypeValue GetDataType() override { return host::DataTypeValueForCode(1); }
    void GetProperty(const kestrel::DLLString&, kestrel::DLLString&) override {
      throw kestrel::exception::AccessDenied(DLLWString(TL_W("store")));
    }
    bool IsFeatureEnabled(const DLLWString&) override { return true; }
    void EnableFeature(dialog::FeatureValue) override { ++changes; }
    void DisableFeature(dialog::FeatureValue) override {}
    void SetProperty(const kestrel::DLLString&, const kestrel::DLLString&) override { ++changes; }
    int changes = 0;
  } broken;
  LoadVariable(11, "another variable's text");
  EXPECT_THROW(page->Load(&broken), kestrel::exception::AccessDenied);
  // The page did not show this variable, so Apply does not write the other's
  // text into it.
  page->Apply(&broken, true);
  EXPECT_EQ(broken.changes, 0);
}

TEST_F(PageTest, ShowHelpAsksForTheTopicInTheHostsHelpFile) {
  EXPECT_TRUE(page->ShowHelp());
  context.services.managerHost = true;
  EXPECT_TRUE(page->ShowHelp());
  context.helpResult = 3;
  EXPECT_FALSE(page->ShowHelp());
  ASSERT_EQ(context.helpRequests.size(), 3u);
  EXPECT_EQ(context.helpRequests[0].topic, "initial_value_page.html");
  EXPECT_EQ(context.helpRequests[0].file, "devkestrel.chm");
  EXPECT_EQ(context.helpRequests[1].file, "mgrkestrel.chm");
  EXPECT_EQ(context.helpRequests[2].topic, "initial_value_page.html");
}

TEST_F(PageTest, DataTypeEventLoadsAndAppliesForTheNewPane) {
  LoadVariable(1, "2.500000");
  variable.typeCode = 11;
  HostEvent event(dialog::kEventDataTypeChanged, &variable);
  context.events.Send(event);
  EXPECT_EQ(CurrentIndex(), 3);
  EXPECT_EQ(ShownValue(*parent), QStringLiteral("2.500000"));
  EXPECT_EQ(Stored(), "2.500000");

  // Text the new type cannot read becomes the type's default, written back.
  variable.typeCode = 10;
  context.events.Send(event);
  EXPECT_EQ(CurrentIndex(), 2);
  EXPECT_EQ(ShownValue(*parent), QStringLiteral("unchecked"));
  EXPECT_EQ(Stored(), "False");
  EXPECT_TRUE(variable.HasFeature(kFeature));
}

TEST_F(PageTest, EventsThatChangeNothingAreIgnored) {
  struct Row {
    const char* name;
    std::int32_t type;
    std::int32_t newCode;
    bool featureOn;
  };
  const Row rows[] = {
      {"another event type", 2, 1, true},
      {"same pane under the other bit-array code", 1, 13, true},
      {"feature off", 1, 1, false},
      {"unsupported type", 1, 5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedAssertions assertions;  // the unsupported type asserts; nothing more
    LoadVariable(7, "255", row.featureOn);
    variable.typeCode = row.newCode;
    variable.properties[kValue] = "17";
    HostEvent event(row.type, &variable);
    context.events.Send(event);
    EXPECT_EQ(CurrentIndex(), 1);
    EXPECT_EQ(ShownValue(*parent), QStringLiteral("0x000000ff"));
    EXPECT_EQ(Stored(), "17");
    EXPECT_EQ(variable.HasFeature(kFeature), row.featureOn);
  }
}

TEST_F(PageTest, SecondCreateWidgetsIsRefusedAndChangesNothing) {
  QStackedWidget* stack = PageStack(*parent);
  QLayout* layout = parent->layout();
  HostPageParent other(context);
  for (HostPageParent* again : {parent.get(), &other}) {
    EXPECT_THROW(page->CreateWidgets(again), kestrel::exception::InvalidOperation);
  }
  EXPECT_EQ(context.events.ListenerCount(), 1u);
  EXPECT_EQ(parent->layout(), layout);
  EXPECT_EQ(PageStack(*parent), stack);
  EXPECT_EQ(other.layout(), nullptr);
  // The one listener still follows a change of type.
  LoadVariable(1, "7", true);
  variable.typeCode = 10;
  HostEvent changed(dialog::kEventDataTypeChanged, &variable);
  context.events.Send(changed);
  EXPECT_EQ(CurrentIndex(), 2);
  EXPECT_EQ(Stored(), "False");
}

TEST_F(PageTest, StackDeletedByTheHostIsAClearErrorNotACrash) {
  LoadVariable(1, "2.5");
  delete PageStack(*parent);
  EXPECT_THROW(page->Load(&variable), kestrel::exception::InvalidOperation);
  EXPECT_THROW(page->Apply(&variable, true), kestrel::exception::InvalidOperation);
  HostEvent changed(dialog::kEventDataTypeChanged, &variable);
  variable.typeCode = 10;
  context.events.Send(changed);  // ignored
  EXPECT_EQ(Stored(), "2.5");
}

// Every interface below `face`, depth first.
void CollectAccessible(QAccessibleInterface* face, std::vector<QAccessibleInterface*>& out) {
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child == nullptr) continue;
    out.push_back(child);
    CollectAccessible(child, out);
  }
}

// A screen reader walking the page finds each control it can focus with a
// role and a name of its own: the editors are named by their type, not all
// "Initial Value" like the page. The hex editor tells its real value and
// range and offers no step actions that do nothing.
TEST_F(PageTest, ScreenReaderTreeNamesEveryControl) {
  LoadVariable(7, "12648430");  // 0x00c0ffee
  parent->show();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(parent.get());
  ASSERT_NE(root, nullptr);
  std::vector<QAccessibleInterface*> all;
  CollectAccessible(root, all);
  QStringList focusable;
  for (QAccessibleInterface* face : all) {
    if (!face->state().focusable) continue;
    const QString name = face->text(QAccessible::Name);
    SCOPED_TRACE(name.toStdString());
    EXPECT_NE(face->role(), QAccessible::NoRole);
    EXPECT_NE(face->role(), QAccessible::Client);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(focusable.contains(name)) << "named twice";
    focusable << name;
  }
  focusable.sort();
  EXPECT_EQ(focusable, QStringList({"Initial value (Boolean)", "Initial value (bit array)",
                                    "Initial value (double)", "Initial value (string)"}));

  // The stack and the panes carry names of their own.
  QStackedWidget* stack = PageStack(*parent);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(stack)->text(QAccessible::Name),
            QStringLiteral("Initial value editor"));
  const char* panes[] = {"Double value", "Bit array value", "Boolean value", "String value"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(stack->widget(i))->text(QAccessible::Name),
              QString::fromLatin1(panes[i]));
  }

  QWidget* hex = stack->widget(1)->findChild<QWidget*>(QStringLiteral("value"));
  QAccessibleInterface* hexFace = QAccessible::queryAccessibleInterface(hex);
  ASSERT_NE(hexFace, nullptr);
  EXPECT_EQ(hexFace->role(), QAccessible::SpinBox);
  EXPECT_EQ(hexFace->text(QAccessible::Value), QStringLiteral("0x00c0ffee"));
  EXPECT_EQ(hexFace->text(QAccessible::Description),
            QStringLiteral("0x and up to eight hexadecimal digits"));
  QAccessibleValueInterface* value = hexFace->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toUInt(), 0x00C0FFEEu);
  EXPECT_EQ(value->minimumValue().toUInt(), 0u);
  EXPECT_EQ(value->maximumValue().toUInt(), 0xFFFFFFFFu);
  if (QAccessibleActionInterface* actions = hexFace->actionInterface()) {
    const QStringList names = actions->actionNames();
    EXPECT_FALSE(names.contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_FALSE(names.contains(QAccessibleActionInterface::decreaseAction()));
  }
  QAccessibleTextInterface* text = hexFace->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("0x00c0ffee"));
}

TEST(PageMisuse, ClearErrorsInsteadOfCrashes) {
  PageSource source;
  HostDialogContext context;
  HostVariable variable(context.catalog);
  PageReference page(source.NewPage());
  page->AddRef();
  // Before CreateWidgets there is nothing to load into or apply from.
  EXPECT_THROW(page->Load(&variable), kestrel::exception::InvalidOperation);
  EXPECT_THROW(page->Apply(&variable, true), kestrel::exception::InvalidOperation);
  EXPECT_THROW(page->ShowHelp(), kestrel::exception::InvalidOperation);
  // A parent that is not the host's page widget has no dialog context.
  QWidget plain;
  EXPECT_THROW(page->CreateWidgets(&plain), kestrel::exception::InvalidArgument);
  EXPECT_THROW(page->CreateWidgets(nullptr), kestrel::exception::InvalidArgument);
  EXPECT_EQ(plain.layout(), nullptr);
  // A host widget that has no dialog to offer.
  struct NoContextParent final : dialog::PageParentWidget {
    dialog::DialogContext* GetDialogContext() override { return nullptr; }
  } lost;
  EXPECT_THROW(page->CreateWidgets(&lost), kestrel::exception::InvalidArgument);
  EXPECT_EQ(lost.layout(), nullptr);
  EXPECT_THROW(page->Load(&variable), kestrel::exception::InvalidOperation);

  HostPageParent parent(context);
  page->CreateWidgets(&parent);
  EXPECT_THROW(page->Load(nullptr), kestrel::exception::InvalidArgument);
  EXPECT_THROW(page->Apply(nullptr, true), kestrel::exception::InvalidArgument);
  HostEvent nobody(dialog::kEventDataTypeChanged, nullptr);
  context.events.Send(nobody);  // ignored
  EXPECT_EQ(PageStack(parent)->currentIndex(), 0);
}

}  // namespace
}  // namespace tl::testing
