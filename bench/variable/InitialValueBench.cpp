// SPDX-License-Identifier: MIT
// The page against plain Qt in the same run:
//  - PageCycle vs PlainFormCycle: one page's whole life in a fresh parent
//    (GetInterface, AddRef, CreateWidgets, Load, Apply, Release) against the
//    same four editors built directly, with the same value moved in and out.
//  - PageModuleFirstPage vs MinimalModuleFirstForm: loading the module and
//    creating its first page against loading a minimal Qt module of the same
//    build and creating its form; each iteration unloads the module again.
//  - VariableFileLoad vs JsonDocumentParse: the host reading a variable file
//    whose name is 1 or 15 MiB long against Qt's JSON reader alone on the
//    same text, which the host runs first; the rest is the host's own scan.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

#include "bench/variable/PlainForm.h"
#include "host/HostObjects.h"
#include "host/PluginModule.h"
#include "host/VariableFile.h"

namespace {

using tl::host::HostDialogContext;
using tl::host::HostPageParent;
using tl::host::HostVariable;

const char kValue[] = "Initial Value:Value";

void RunPage(GetInterfaceFunction entry, HostDialogContext& context, HostVariable& variable) {
  auto* page = static_cast<tl::variable::dialog::QtPage*>(entry(u"tl.variable.dialog.Page"));
  page->AddRef();
  {
    HostPageParent parent(context);
    page->CreateWidgets(&parent);
    page->Load(&variable);
    page->Apply(&variable, true);
    page->Release();
  }
  context.events.Clear();
}

void PageCycle(benchmark::State& state) {
  std::unique_ptr<tl::host::PluginModule> loaded;
  try {
    loaded = std::make_unique<tl::host::PluginModule>(TL_INITIALVALUE_MODULE);
  } catch (const tl::host::PluginError& error) {
    state.SkipWithError(error.what());
    return;
  }
  tl::host::PluginModule& module = *loaded;
  HostDialogContext context;
  HostVariable variable(context.catalog);
  variable.typeCode = 1;
  for (auto _ : state) {
    variable.properties[kValue] = "2.5";
    RunPage(module.Entry(), context, variable);
    benchmark::DoNotOptimize(variable.properties[kValue]);
  }
  if (variable.properties[kValue] != "2.500000") state.SkipWithError("page stored the wrong text");
}
BENCHMARK(PageCycle)->Unit(benchmark::kMicrosecond);

void PlainFormCycle(benchmark::State& state) {
  std::map<std::string, std::string> properties;
  for (auto _ : state) {
    properties[kValue] = "2.5";
    QWidget parent;
    tl::bench::PlainForm form = tl::bench::BuildPlainForm(&parent);
    properties[kValue] = tl::bench::RoundTrip(form, properties[kValue]);
    benchmark::DoNotOptimize(properties[kValue]);
  }
  if (properties[kValue] != "2.500000") state.SkipWithError("form stored the wrong text");
}
BENCHMARK(PlainFormCycle)->Unit(benchmark::kMicrosecond);

// dlopen the module, make its first page in a fresh parent, then unload it.
void PageModuleFirstPage(benchmark::State& state) {
  HostDialogContext context;
  HostVariable variable(context.catalog);
  variable.typeCode = 1;
  variable.properties[kValue] = "2.5";
  for (auto _ : state) {
    void* handle = dlopen(TL_INITIALVALUE_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      state.SkipWithError(dlerror());
      return;
    }
    auto entry = reinterpret_cast<GetInterfaceFunction>(dlsym(handle, "GetInterface"));
    auto* page = static_cast<tl::variable::dialog::QtPage*>(entry(u"tl.variable.dialog.Page"));
    page->AddRef();
    {
      HostPageParent parent(context);
      page->CreateWidgets(&parent);
      page->Release();
    }
    context.events.Clear();
    dlclose(handle);
  }
  void* still = dlopen(TL_INITIALVALUE_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (still != nullptr) {
    dlclose(still);
    state.SkipWithError("the page module stayed loaded: nothing was reloaded");
  }
}
BENCHMARK(PageModuleFirstPage)->Unit(benchmark::kMicrosecond);

void MinimalModuleFirstForm(benchmark::State& state) {
  for (auto _ : state) {
    void* handle = dlopen(TL_MINIMAL_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      state.SkipWithError(dlerror());
      return;
    }
    auto build = reinterpret_cast<void (*)(QWidget*)>(dlsym(handle, "BuildForm"));
    {
      QWidget parent;
      build(&parent);
    }
    dlclose(handle);
  }
  void* still = dlopen(TL_MINIMAL_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (still != nullptr) {
    dlclose(still);
    state.SkipWithError("the minimal module stayed loaded: nothing was reloaded");
  }
}
BENCHMARK(MinimalModuleFirstForm)->Unit(benchmark::kMicrosecond);

// A variable file whose name is `megabytes` MiB long.
QByteArray LongNameFile(std::int64_t megabytes) {
  return "{\"name\": \"" + QByteArray(static_cast<int>(megabytes << 20), 'N') +
         "\", \"dataType\": 1, \"properties\": {\"Initial Value:Value\": \"2.5\"}}";
}

void VariableFileLoad(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("variable.json"));
  const QByteArray text = LongNameFile(state.range(0));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    state.SkipWithError("cannot write the variable file");
    return;
  }
  file.close();
  HostDialogContext context;
  for (auto _ : state) {
    HostVariable variable(context.catalog);
    tl::host::VariableFile(path).Load(variable);
    benchmark::DoNotOptimize(variable.name.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(VariableFileLoad)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);

void JsonDocumentParse(benchmark::State& state) {
  const QByteArray text = LongNameFile(state.range(0));
  for (auto _ : state) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    benchmark::DoNotOptimize(document.isObject());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(JsonDocumentParse)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
