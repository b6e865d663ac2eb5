// SPDX-License-Identifier: MIT
#include "osdep/internal/LocaleSettings.h"

#include <cstring>
#include <string>

#include "osdep/platform/error.h"
#include "osdep/platform/locale.h"
#include "osdep/platform/registry.h"

namespace tl::kestrel::osdep {

namespace {

constexpr std::uint32_t kCurrentUser = 0x80000001;  // HKEY_CURRENT_USER
constexpr std::uint32_t kReadRights = 0x20009;      // READ_CONTROL, query and enumerate
constexpr std::uint32_t kTypeText = 1;
constexpr std::uint32_t kTypeExpandableText = 2;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr const char kUserKey[] = "Control Panel\\International";

// The value's name under the user's key, or null.
const char* ValueNameOf(std::uint32_t item) {
  switch (item) {
    case platform::kLocaleShortDate:
      return "sShortDate";
    case platform::kLocaleTimeFormat:
      return "sTimeFormat";
    case platform::kLocaleDecimal:
      return "sDecimal";
    default:
      return nullptr;
  }
}

}  // namespace

// The user's text values, by item (short date, time, decimal), as one
// reading found them: `stamp` 0 until read.
struct LocaleSettings::UserValues {
  std::uint64_t stamp = 0;
  bool found[3] = {};
  std::string text[3];
};

namespace {

thread_local LocaleSettings::UserValues t_values;

int IndexOf(std::uint32_t item) {
  switch (item) {
    case platform::kLocaleShortDate:
      return 0;
    case platform::kLocaleTimeFormat:
      return 1;
    case platform::kLocaleDecimal:
      return 2;
    default:
      return -1;
  }
}

// The text value `name` of the open key into `text`; false when it is
// missing or of another type (the locale's own value then holds).
bool ReadText(platform::RegistryHandle key, const char* name, std::string& text) {
  std::uint32_t type = 0, size = 0;
  if (platform::RegistryQueryValue(key, name, &type, nullptr, &size) != platform::kErrorSuccess ||
      (type != kTypeText && type != kTypeExpandableText))
    return false;
  std::string data(size, '\0');
  if (platform::RegistryQueryValue(key, name, &type, reinterpret_cast<unsigned char*>(data.data()),
                                   &size) != platform::kErrorSuccess ||
      (type != kTypeText && type != kTypeExpandableText))
    return false;
  data.resize(strnlen(data.data(), size));
  text.swap(data);
  return true;
}

}  // namespace

LocaleSettings::LocaleSettings() noexcept {
  if (platform::LocaleInfoAppliesUserSettings()) return;
  try {
    // Taken before the values are read: a change meanwhile shows at the next.
    const std::uint64_t stamp = platform::RegistryUserSettingsStamp();
    UserValues& values = t_values;
    if (stamp == 0 || stamp != values.stamp) {
      values.stamp = 0;
      platform::RegistryHandle key = nullptr;
      // No key, or an unreadable store: the locale's own values.
      const bool open = platform::RegistryOpenKey(platform::PredefinedRoot(kCurrentUser), kUserKey,
                                                  kReadRights, &key) == platform::kErrorSuccess;
      constexpr std::uint32_t kItems[3] = {platform::kLocaleShortDate, platform::kLocaleTimeFormat,
                                           platform::kLocaleDecimal};  // in IndexOf's order
      for (int index = 0; index < 3; ++index)
        values.found[index] = open && ReadText(key, ValueNameOf(kItems[index]), values.text[index]);
      if (open) platform::RegistryCloseKey(key);
      values.stamp = stamp;
    }
    m_values = &values;
  } catch (...) {
    // Out of memory: the locale's own values.
  }
}

LocaleSettings::~LocaleSettings() = default;

int LocaleSettings::Get(std::uint32_t item, char* buffer, int size) const noexcept {
  const int index = IndexOf(item);
  if (m_values != nullptr && index >= 0 && m_values->found[index]) {
    const std::string& text = m_values->text[index];
    if (size <= 0 || text.size() >= static_cast<std::size_t>(size)) {
      platform::SetLastErrorCode(kErrorInsufficientBuffer);
      return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
  }
  return platform::GetUserLocaleInfo(item, buffer, size);
}

}  // namespace tl::kestrel::osdep
