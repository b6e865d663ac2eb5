#include "host/PluginModule.h"

#include <dlfcn.h>

namespace tl::host {

namespace {
const kestrel::WChar kPageInterface[] = u"tl.variable.dialog.Page";

std::string LoaderError() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown reason";
}
}  // namespace

PluginModule::PluginModule(const std::string& path) {
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr)
    throw PluginError("cannot load page module " + path + ": " + LoaderError());
  void* entry = dlsym(m_handle, variable::dialog::kGetInterfaceSymbol);
  if (entry == nullptr) {
    const std::string reason = LoaderError();
    dlclose(m_handle);
    throw PluginError("page module " + path + " has no entry point GetInterface: " + reason);
  }
  m_entry = reinterpret_cast<GetInterfaceFunction>(entry);
}

PluginModule::~PluginModule() { dlclose(m_handle); }

variable::dialog::QtPage* PluginModule::CreatePage() const {
  auto* page = static_cast<variable::dialog::QtPage*>(m_entry(kPageInterface));
  if (page == nullptr) throw PluginError("the module offers no page interface");
  page->AddRef();
  return page;
}

}  // namespace tl::host
