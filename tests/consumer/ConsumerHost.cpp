// SPDX-License-Identifier: MIT
// A small host built against the installed kestrel: loads the installed
// Initial Value page and the label page with kestrel's own loader, checks
// their titles, and takes each through Load and Apply on a variable of its
// own. Exits with 0 when every check holds and prints the ones that failed
// otherwise. A page given by a relative path is looked for beside the
// program (on Windows both pages are there, as in the release's bin/).
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QStackedWidget>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/SharedLibrary.h"
#include "osdep/WChar.h"
#include "source/variable/dialog/DialogContext.h"
#include "source/variable/dialog/DialogServices.h"
#include "source/variable/dialog/EventSource.h"
#include "source/variable/dialog/FeatureCatalog.h"
#include "source/variable/dialog/GetInterface.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/QtPage.h"
#include "source/variable/dialog/Variable.h"
#include "source/variable/dialog/plugins/initialvalue/_Pane.h"

namespace {

using tl::kestrel::DLLString;
using tl::kestrel::DLLWString;
using namespace tl::variable::dialog;

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "consumer_host: FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

std::u16string Text(const DLLWString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
}

class Catalog final : public FeatureCatalog {
 public:
  FeatureValue FindFeature(const DLLWString& name) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == Text(name)) return static_cast<FeatureValue>(i);
    names.push_back(Text(name));
    return static_cast<FeatureValue>(names.size() - 1);
  }
  std::vector<std::u16string> names;
};

class HostVariable final : public Variable {
 public:
  explicit HostVariable(Catalog& catalog) : m_catalog(catalog) {}
  DataTypeValue GetDataType() override { return typeCode; }
  void GetProperty(const DLLString& key, DLLString& value) override {
    const auto found = properties.find(std::string(key.c_str(), key.length()));
    if (found == properties.end()) throw tl::kestrel::exception::NotFound();
    value = DLLString(found->second.c_str());
  }
  bool IsFeatureEnabled(const DLLWString& feature) override {
    return features.count(Text(feature)) != 0;
  }
  void EnableFeature(FeatureValue feature) override { features.insert(m_catalog.names[feature]); }
  void DisableFeature(FeatureValue feature) override { features.erase(m_catalog.names[feature]); }
  void SetProperty(const DLLString& key, const DLLString& value) override {
    properties[std::string(key.c_str(), key.length())] = std::string(value.c_str(), value.length());
  }

  DataTypeValue typeCode = kTypeCodeDouble;
  std::map<std::string, std::string> properties;
  std::set<std::u16string> features;

 private:
  Catalog& m_catalog;
};

class Services final : public DialogServices {
 public:
  bool IsManagerHost() override { return false; }
  void GetTypeCode(DataTypeValue dataType, std::int32_t* code, void*, void*) override {
    *code = static_cast<std::int32_t>(dataType);
  }
};

class Events final : public EventSource {
 public:
  void AddListener(EventListener* listener) override { listeners.push_back(listener); }
  std::vector<EventListener*> listeners;
};

class Context final : public DialogContext {
 public:
  FeatureCatalog* GetFeatureCatalog() override { return &catalog; }
  DialogServices* GetServices() override { return &services; }
  EventSource* GetEventSource() override { return &events; }
  std::int32_t DisplayHelp(const char*, const char*) override { return 1; }

  Catalog catalog;
  Services services;
  Events events;
};

class ParentWidget final : public PageParentWidget {
 public:
  explicit ParentWidget(Context& context) : m_context(context) {}
  DialogContext* GetDialogContext() override { return &m_context; }

 private:
  Context& m_context;
};

// The page of a module, created through its GetInterface; null when the
// module cannot be loaded or has no page.
QtPage* LoadPage(const char* path) {
  const QString file =
      QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(path));
  // Not unloaded when the object goes: the module stays for the life of the
  // process.
  tl::kestrel::osdep::SharedLibrary module(
      DLLWString(reinterpret_cast<const tl::kestrel::WChar*>(file.utf16())), false, true);
  void* symbol = nullptr;
  try {
    symbol = module.GetSymbol(DLLString(kGetInterfaceSymbol), false);
  } catch (const tl::kestrel::exception::Exception& error) {
    Check(false, "load " + file.toStdString() + ": " + error.what());
    return nullptr;
  }
  auto entry = reinterpret_cast<GetInterfaceFunction>(symbol);
  Check(entry(TL_W("tl.variable.dialog.Other")) == nullptr, "an unknown interface gives null");
  auto* page = static_cast<QtPage*>(entry(TL_W("tl.variable.dialog.Page")));
  Check(page != nullptr, file.toStdString() + " gives a page");
  if (page != nullptr) page->AddRef();
  return page;
}

void CheckInitialValuePage(Context& context) {
  QtPage* page = LoadPage(INSTALLED_PAGE);
  if (page == nullptr) return;
  Check(Text(page->GetTitle()) == u"Initial Value", "the installed page is \"Initial Value\"");

  ParentWidget parent(context);
  page->CreateWidgets(&parent);
  HostVariable variable(context.catalog);
  variable.properties["Initial Value:Value"] = "72.500000";
  variable.features.insert(u"Initial Value");
  page->Load(&variable);
  auto* editor = parent.findChild<QDoubleSpinBox*>();
  Check(editor != nullptr && editor->value() == 72.5, "Load shows 72.5 in the double editor");
  // The shown pane, reached from outside the module through its _Pane part:
  // a cast finds the same part that the pane's meta-object gives.
  auto* stack = parent.findChild<QStackedWidget*>();
  QWidget* shown = stack != nullptr ? stack->currentWidget() : nullptr;
  auto* pane = dynamic_cast<tl::variable::dialog::plugins::_Pane*>(shown);
  Check(pane != nullptr && shown->qt_metacast("_Pane") == pane,
        "the shown pane is a _Pane, by cast and by its meta-object");
  if (pane != nullptr) {
    Check(pane->GetValue().toDouble() == 72.5, "the pane gives the loaded 72.5");
    pane->SetValue(QVariant(12.25));
  }
  Check(editor != nullptr && editor->value() == 12.25, "the pane shows the 12.25 given to it");
  page->Apply(&variable, true);
  Check(variable.properties["Initial Value:Value"] == "12.250000", "Apply stores the edited 12.25");
  Check(variable.features.count(u"Initial Value") == 1, "Apply keeps the feature on");
  page->Apply(&variable, false);
  Check(variable.features.count(u"Initial Value") == 0, "Apply unused turns the feature off");
  page->Release();
}

void CheckLabelPage(Context& context) {
  QtPage* page = LoadPage(LABEL_PAGE);
  if (page == nullptr) return;
  Check(Text(page->GetTitle()) == u"Label Page", "the second page is \"Label Page\"");
  Check(page->GetPath().size() == 1 && Text(page->GetPath()[0]) == u"Consumer",
        "the second page sits under \"Consumer\"");

  ParentWidget parent(context);
  page->CreateWidgets(&parent);
  HostVariable variable(context.catalog);
  variable.properties["Label Page:Text"] = "hello";
  page->Load(&variable);
  page->Apply(&variable, true);
  Check(variable.properties["Label Page:Text"] == "hello (seen)", "the label page round trip");
  page->Release();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Context context;
  CheckInitialValuePage(context);
  CheckLabelPage(context);
  if (g_failures == 0) std::printf("consumer_host: both pages loaded, shown, applied\n");
  return g_failures == 0 ? 0 : 1;
}
