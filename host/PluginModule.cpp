// SPDX-License-Identifier: MIT
#include "host/PluginModule.h"

#include "host/ModuleLoader.h"

namespace tl::host {

namespace {
const kestrel::WChar kPageInterface[] = TL_W("tl.variable.dialog.Page");
}  // namespace

PluginModule::PluginModule(const std::string& path) {
  std::string reason;
  m_handle = loader::Open(path, reason);
  if (m_handle == nullptr) throw PluginError("cannot load page module " + path + ": " + reason);
  void* entry = loader::Find(m_handle, variable::dialog::kGetInterfaceSymbol, reason);
  if (entry == nullptr) {
    loader::Close(m_handle);
    throw PluginError("page module " + path + " has no entry point GetInterface: " + reason);
  }
  m_entry = reinterpret_cast<GetInterfaceFunction>(entry);
}

PluginModule::~PluginModule() { loader::Close(m_handle); }

variable::dialog::QtPage* PluginModule::CreatePage() const {
  auto* page = static_cast<variable::dialog::QtPage*>(m_entry(kPageInterface));
  if (page == nullptr) throw PluginError("the module offers no page interface");
  page->AddRef();
  return page;
}

}  // namespace tl::host
