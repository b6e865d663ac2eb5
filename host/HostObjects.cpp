// SPDX-License-Identifier: MIT
#include "host/HostObjects.h"

#include <stdexcept>

#include "osdep/Exception.h"
#include "source/variable/dialog/EventListener.h"

namespace tl::host {

namespace {
constexpr dialog::DataTypeValue kTypeTag = 0x5A170000u;

std::u16string ToU16(const kestrel::DLLWString& text) {
  return std::u16string(text.begin(), text.end());
}
}  // namespace

dialog::DataTypeValue DataTypeValueForCode(std::int32_t code) {
  return kTypeTag | (static_cast<dialog::DataTypeValue>(code) & 0xFFFFu);
}

std::int32_t CodeForDataTypeValue(dialog::DataTypeValue value) {
  return static_cast<std::int32_t>(value & 0xFFFFu);
}

dialog::FeatureValue HostFeatureCatalog::FindFeature(const kestrel::DLLWString& name) {
  return Find(ToU16(name));
}

dialog::FeatureValue HostFeatureCatalog::Find(const std::u16string& name) {
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == name) return static_cast<dialog::FeatureValue>(i + 1);
  }
  m_names.push_back(name);
  return static_cast<dialog::FeatureValue>(m_names.size());
}

const std::u16string& HostFeatureCatalog::NameOf(dialog::FeatureValue feature) const {
  if (feature == 0 || feature > m_names.size()) throw std::out_of_range("unknown feature value");
  return m_names[feature - 1];
}

void HostDialogServices::GetTypeCode(dialog::DataTypeValue dataType, std::int32_t* code,
                                     void* /*reserved1*/, void* /*reserved2*/) {
  if (code != nullptr) *code = CodeForDataTypeValue(dataType);
}

void HostEventSource::AddListener(dialog::EventListener* listener) {
  m_listeners.push_back(listener);
}

void HostEventSource::Send(dialog::Event& event) {
  // A listener may add listeners while it handles the event; those hear
  // only later events.
  const std::vector<dialog::EventListener*> listeners = m_listeners;
  for (dialog::EventListener* listener : listeners) listener->HandleEvent(&event);
}

std::int32_t HostDialogContext::DisplayHelp(const char* topic, const char* helpFile) {
  HelpRequest request{topic != nullptr ? topic : "", helpFile != nullptr ? helpFile : ""};
  helpRequests.push_back(request);
  if (onHelp) onHelp(request);
  return helpResult;
}

void HostVariable::GetProperty(const kestrel::DLLString& key, kestrel::DLLString& value) {
  const auto found = properties.find(std::string(key.c_str(), key.length()));
  if (found == properties.end()) throw kestrel::exception::NotFound();
  const std::string& text = found->second;
  value = kestrel::DLLString(text.data(), text.data() + text.size());
}

bool HostVariable::IsFeatureEnabled(const kestrel::DLLWString& feature) {
  return HasFeature(ToU16(feature));
}

void HostVariable::EnableFeature(dialog::FeatureValue feature) {
  features.insert(m_catalog->NameOf(feature));
}

void HostVariable::DisableFeature(dialog::FeatureValue feature) {
  features.erase(m_catalog->NameOf(feature));
}

void HostVariable::SetProperty(const kestrel::DLLString& key, const kestrel::DLLString& value) {
  properties[std::string(key.c_str(), key.length())] = std::string(value.c_str(), value.length());
}

}  // namespace tl::host
