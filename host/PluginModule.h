// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "osdep/SharedLibrary.h"
#include "source/variable/dialog/GetInterface.h"
#include "source/variable/dialog/QtPage.h"

namespace tl::host {

// A page module loaded by path through kestrel's SharedLibrary. Loading
// fails with PluginError naming the path and the reason; the module stays
// loaded until destruction.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginModule {
 public:
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  GetInterfaceFunction Entry() const { return m_entry; }
  // A new page with the host's first reference taken; throws PluginError
  // when the module offers none.
  variable::dialog::QtPage* CreatePage() const;

 private:
  std::unique_ptr<kestrel::osdep::SharedLibrary> m_library;
  GetInterfaceFunction m_entry = nullptr;
};

// Holds one reference to a page and gives it back on destruction.
class PageReference {
 public:
  explicit PageReference(variable::dialog::QtPage* page = nullptr) : m_page(page) {}
  ~PageReference() { reset(); }
  PageReference(const PageReference&) = delete;
  PageReference& operator=(const PageReference&) = delete;

  variable::dialog::QtPage* get() const { return m_page; }
  variable::dialog::QtPage* operator->() const { return m_page; }
  explicit operator bool() const { return m_page != nullptr; }
  void reset(variable::dialog::QtPage* page = nullptr) {
    if (m_page != nullptr) m_page->Release();
    m_page = page;
  }

 private:
  variable::dialog::QtPage* m_page;
};

}  // namespace tl::host
