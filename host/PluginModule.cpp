// SPDX-License-Identifier: MIT
#include "host/PluginModule.h"

#include <QCoreApplication>

#include "osdep/OSException.h"
#include "source/variable/dialog/PageContract.h"

namespace tl::host {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("tl::host::PluginModule", text); }

kestrel::DLLWString WidePath(const QString& path) {
  const auto* units = reinterpret_cast<const kestrel::WChar*>(path.utf16());
  return kestrel::DLLWString(units, units + path.size());
}

}  // namespace

PluginModule::PluginModule(const std::string& path) {
  const QString name = QString::fromStdString(path);
  // The wide loader takes the path as it is (on Windows with the module's
  // own folder searched first for the libraries it needs); the module stays
  // loaded until this object goes.
  m_library = std::make_unique<kestrel::osdep::SharedLibrary>(WidePath(name), true, true);
  if (!m_library->IsLoaded()) {
    const kestrel::osdep::WinError failure = kestrel::osdep::LastLoadFailure();
    m_library.reset();
    throw PluginError(Tr("cannot load page module %1: %2 (error %3)")
                          .arg(name, QString::fromLocal8Bit(failure.what()),
                               QString::number(failure.GetOSErrorCode()))
                          .toStdString());
  }
  try {
    m_entry = reinterpret_cast<GetInterfaceFunction>(
        m_library->GetSymbol(kestrel::DLLString(variable::dialog::kGetInterfaceSymbol), false));
  } catch (const kestrel::osdep::OSException& error) {
    // The reason is copied before the module goes.
    const QString reason = QString::fromLocal8Bit(error.what());
    m_library.reset();
    throw PluginError(
        Tr("page module %1 has no entry point GetInterface: %2").arg(name, reason).toStdString());
  }
}

PluginModule::~PluginModule() = default;

variable::dialog::QtPage* PluginModule::CreatePage() const {
  auto* page =
      static_cast<variable::dialog::QtPage*>(m_entry(variable::dialog::kPageInterfaceName));
  if (page == nullptr) throw PluginError(Tr("the module offers no page interface").toStdString());
  page->AddRef();
  return page;
}

}  // namespace tl::host
