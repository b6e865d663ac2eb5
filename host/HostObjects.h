// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "source/variable/dialog/DialogContext.h"
#include "source/variable/dialog/DialogServices.h"
#include "source/variable/dialog/Event.h"
#include "source/variable/dialog/EventSource.h"
#include "source/variable/dialog/FeatureCatalog.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/Variable.h"

// The stand-in host's side of the dialog contract: one object per interface
// the page calls, each keeping plain state that the dialog and the tests can
// read back.
namespace tl::host {

namespace dialog = tl::variable::dialog;

// Data-type values are opaque to pages: the host hands out the type code
// with a tag in the upper half, so a page that took the value for the code
// would see nonsense.
dialog::DataTypeValue DataTypeValueForCode(std::int32_t code);
std::int32_t CodeForDataTypeValue(dialog::DataTypeValue value);

// Feature names, each given a value on first sight.
class HostFeatureCatalog final : public dialog::FeatureCatalog {
 public:
  dialog::FeatureValue FindFeature(const kestrel::DLLWString& name) override;
  dialog::FeatureValue Find(const std::u16string& name);
  // The name of a value handed out before; throws std::out_of_range otherwise.
  const std::u16string& NameOf(dialog::FeatureValue feature) const;

 private:
  std::vector<std::u16string> m_names;  // value = index + 1
};

class HostDialogServices final : public dialog::DialogServices {
 public:
  bool IsManagerHost() override { return managerHost; }
  void GetTypeCode(dialog::DataTypeValue dataType, std::int32_t* code, void* reserved1,
                   void* reserved2) override;

  bool managerHost = false;
};

class HostEventSource final : public dialog::EventSource {
 public:
  void AddListener(dialog::EventListener* listener) override;
  // Hands `event` to every listener, in the order they were added.
  void Send(dialog::Event& event);
  void Clear() { m_listeners.clear(); }
  std::size_t ListenerCount() const { return m_listeners.size(); }

 private:
  std::vector<dialog::EventListener*> m_listeners;
};

// One help request, as a page asked for it.
struct HelpRequest {
  std::string topic;
  std::string file;
};

class HostDialogContext final : public dialog::DialogContext {
 public:
  dialog::FeatureCatalog* GetFeatureCatalog() override { return &catalog; }
  dialog::DialogServices* GetServices() override { return &services; }
  dialog::EventSource* GetEventSource() override { return &events; }
  // Records the request, tells `onHelp` (when set) and answers `helpResult`.
  std::int32_t DisplayHelp(const char* topic, const char* helpFile) override;

  HostFeatureCatalog catalog;
  HostDialogServices services;
  HostEventSource events;
  std::vector<HelpRequest> helpRequests;
  std::int32_t helpResult = 0;
  std::function<void(const HelpRequest&)> onHelp;
};

// A shared variable: name, data-type code, text properties, enabled features.
class HostVariable final : public dialog::Variable {
 public:
  explicit HostVariable(HostFeatureCatalog& catalog) : m_catalog(&catalog) {}

  dialog::DataTypeValue GetDataType() override { return DataTypeValueForCode(typeCode); }
  void GetProperty(const kestrel::DLLString& name, kestrel::DLLString& value) override;
  bool IsFeatureEnabled(const kestrel::DLLWString& name) override;
  void EnableFeature(dialog::FeatureValue feature) override;
  void DisableFeature(dialog::FeatureValue feature) override;
  void SetProperty(const kestrel::DLLString& name, const kestrel::DLLString& value) override;

  bool HasFeature(const std::u16string& feature) const { return features.count(feature) != 0; }

  std::string name;
  std::int32_t typeCode = dialog::kTypeCodeDouble;
  std::map<std::string, std::string> properties;  // 8-bit texts
  std::set<std::u16string> features;

 private:
  HostFeatureCatalog* m_catalog;
};

class HostEvent final : public dialog::Event {
 public:
  HostEvent(std::int32_t type, dialog::Variable* variable) : m_type(type), m_variable(variable) {}
  std::int32_t GetType() override { return m_type; }
  dialog::Variable*& GetVariable() override { return m_variable; }

 private:
  std::int32_t m_type;
  dialog::Variable* m_variable;
};

// The widget a page builds itself into.
class HostPageParent final : public dialog::PageParentWidget {
 public:
  explicit HostPageParent(dialog::DialogContext& context, QWidget* parent = nullptr)
      : PageParentWidget(parent), m_context(&context) {}
  dialog::DialogContext* GetDialogContext() override { return m_context; }

 private:
  dialog::DialogContext* m_context;
};

}  // namespace tl::host
