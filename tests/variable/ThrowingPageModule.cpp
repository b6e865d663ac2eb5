// SPDX-License-Identifier: MIT
// A page module whose CreateWidgets fails halfway: it registers its listener
// and builds a widget of its own into the host's parent, then throws. The
// widget's destruction and the module's unloading are written, in the order
// they happen, to the file named by TL_THROWING_PAGE_LOG.
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "source/variable/dialog/DialogContext.h"
#include "source/variable/dialog/EventListener.h"
#include "source/variable/dialog/EventSource.h"
#include "source/variable/dialog/GetInterface.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/QtPage.h"

namespace {

namespace kestrel = tl::kestrel;
namespace dialog = tl::variable::dialog;

void Record(const char* line) {
  const char* path = std::getenv("TL_THROWING_PAGE_LOG");
  if (path == nullptr) return;
  // Binary, so that the lines end alike on every platform.
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
  }
}

// Its code, destructor included, lives in this module only.
class ModuleWidget final : public QWidget {
 public:
  explicit ModuleWidget(QWidget* parent) : QWidget(parent) {}
  ~ModuleWidget() override { Record("widget destroyed"); }
};

struct UnloadRecorder {
  ~UnloadRecorder() { Record("module unloaded"); }
} unloadRecorder;

class ThrowingPage final
    : public kestrel::RefCountedImplementation<dialog::QtPage, kestrel::RefCountedThreadSafePolicy>,
      public dialog::EventListener {
 public:
  const kestrel::DLLWString& GetTitle() const override {
    static const kestrel::DLLWString title(TL_W("Failing Page"));
    return title;
  }
  const kestrel::DLLVector<kestrel::DLLWString>& GetPath() const override {
    static const Path path;
    return path.elements;
  }
  const kestrel::DLLVector<kestrel::DLLWString>& GetSecondaryPath() const override {
    return GetPath();
  }
  void Load(dialog::Variable*) override {}
  void Apply(dialog::Variable*, bool) override {}
  bool IsValid() const override { return true; }
  bool ShowHelp() override { return false; }
  bool IsVisible() const override { return true; }
  void CreateWidgets(QWidget* parent) override {
    auto* host = dynamic_cast<dialog::PageParentWidget*>(parent);
    if (host == nullptr) throw std::invalid_argument("not the host's page widget");
    host->GetDialogContext()->GetEventSource()->AddListener(this);
    new ModuleWidget(parent);
    throw std::runtime_error("the page could not build its widgets");
  }
  void HandleEvent(dialog::Event*) override {}

 private:
  struct Path {
    Path() { elements.push_back(kestrel::DLLWString(TL_W("Failing Page"))); }
    kestrel::DLLVector<kestrel::DLLWString> elements{1};
  };
};

}  // namespace

KESTREL_PAGE_EXPORT void* GetInterface(const tl::kestrel::WChar* interfaceName) {
  if (interfaceName == nullptr || interfaceName[0] != u't') return nullptr;
  dialog::QtPage* page = new ThrowingPage;
  return page;
}
