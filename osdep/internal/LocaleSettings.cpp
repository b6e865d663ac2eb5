// SPDX-License-Identifier: MIT
#include "osdep/internal/LocaleSettings.h"

#include <cstring>
#include <new>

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

LocaleSettings::LocaleSettings() noexcept {
  if (platform::LocaleInfoAppliesUserSettings()) return;
  platform::RegistryHandle key = nullptr;
  // No key, or an unreadable store: the locale's own values.
  if (platform::RegistryOpenKey(platform::PredefinedRoot(kCurrentUser), kUserKey, kReadRights,
                                &key) == platform::kErrorSuccess) {
    m_key = key;
  }
}

LocaleSettings::~LocaleSettings() {
  if (m_key != nullptr) platform::RegistryCloseKey(m_key);
}

int LocaleSettings::Get(std::uint32_t item, char* buffer, int size) const noexcept {
  const char* name = ValueNameOf(item);
  if (m_key != nullptr && name != nullptr) {
    // A text value, up to its first NUL; a missing value or one of another
    // type leaves the locale's own. Most fit the buffer on the stack.
    char small[512];
    unsigned char* data = reinterpret_cast<unsigned char*>(small);
    std::uint32_t type = 0, room = sizeof small;
    std::int32_t queried = platform::RegistryQueryValue(m_key, name, &type, data, &room);
    char* large = nullptr;
    if (queried == platform::kErrorMoreData) {
      large = new (std::nothrow) char[room];
      if (large == nullptr) {
        platform::SetLastErrorCode(8);  // not enough memory
        return 0;
      }
      data = reinterpret_cast<unsigned char*>(large);
      queried = platform::RegistryQueryValue(m_key, name, &type, data, &room);
    }
    int result = -1;  // the locale's own value
    if (queried == platform::kErrorSuccess && (type == kTypeText || type == kTypeExpandableText)) {
      const char* text = reinterpret_cast<const char*>(data);
      const std::size_t length = strnlen(text, room);
      if (size <= 0 || length >= static_cast<std::size_t>(size)) {
        platform::SetLastErrorCode(kErrorInsufficientBuffer);
        result = 0;
      } else {
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        result = static_cast<int>(length + 1);
      }
    }
    delete[] large;
    if (result >= 0) return result;
  }
  return platform::GetUserLocaleInfo(item, buffer, size);
}

}  // namespace tl::kestrel::osdep
