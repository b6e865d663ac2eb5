// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// The registry itself: RegConnectRegistryW/A, RegOpenKeyExA, RegCreateKeyExA,
// RegQueryValueExA/W and RegCloseKey, and GetVersionExA for the system's
// version. Every call answers the system's own error number.
#include "osdep/platform/registry.h"

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::platform {

namespace {

HKEY ToKey(RegistryHandle handle) noexcept { return static_cast<HKEY>(handle); }

bool IsPredefined(HKEY key) noexcept {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
         key == HKEY_USERS;
}

}  // namespace

RegistryHandle PredefinedRoot(std::uint32_t windowsRoot) noexcept {
  switch (windowsRoot) {
    case 0x80000000u:
      return HKEY_CLASSES_ROOT;
    case 0x80000001u:
      return HKEY_CURRENT_USER;
    case 0x80000002u:
      return HKEY_LOCAL_MACHINE;
    case 0x80000003u:
      return HKEY_USERS;
    default:
      return nullptr;
  }
}

std::int32_t RegistryConnect(const WChar* machine, RegistryHandle root,
                             RegistryHandle* result) noexcept {
  HKEY remote = nullptr;
  const LONG error = ::RegConnectRegistryW(machine, ToKey(root), &remote);
  if (error == ERROR_SUCCESS) *result = remote;
  return error;
}

std::int32_t RegistryConnectNarrow(const char* machine, RegistryHandle root,
                                   RegistryHandle* result) noexcept {
  HKEY remote = nullptr;
  const LONG error = ::RegConnectRegistryA(machine, ToKey(root), &remote);
  if (error == ERROR_SUCCESS) *result = remote;
  return error;
}

std::int32_t RegistryOpenKey(RegistryHandle root, const char* path, std::uint32_t access,
                             RegistryHandle* result) noexcept {
  HKEY key = nullptr;
  const LONG error = ::RegOpenKeyExA(ToKey(root), path, 0, access, &key);
  if (error == ERROR_SUCCESS) *result = key;
  return error;
}

std::int32_t RegistryCreateKey(RegistryHandle root, const char* path, std::uint32_t access,
                               RegistryHandle* result) noexcept {
  // Reserved 0, no class, non-volatile, no security attributes, and the
  // disposition is not asked for.
  HKEY key = nullptr;
  const LONG error = ::RegCreateKeyExA(ToKey(root), path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       access, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) *result = key;
  return error;
}

namespace {

// RegQueryValueExA or RegQueryValueExW (`query`), with the seam's optional
// type and size, which are set only where the system set them.
template <typename Name, typename Query>
std::int32_t QueryWith(Query query, RegistryHandle key, Name name, std::uint32_t* type,
                       unsigned char* data, std::uint32_t* size) noexcept {
  DWORD valueType = 0;
  DWORD valueSize = size != nullptr ? *size : 0;
  const LONG error = query(ToKey(key), name, nullptr, type != nullptr ? &valueType : nullptr, data,
                           size != nullptr ? &valueSize : nullptr);
  if (type != nullptr && (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)) *type = valueType;
  if (size != nullptr && (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)) *size = valueSize;
  return error;
}

}  // namespace

std::int32_t RegistryQueryValue(RegistryHandle key, const char* name, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* size) noexcept {
  return QueryWith(&::RegQueryValueExA, key, name, type, data, size);
}

std::int32_t RegistryQueryValueWide(RegistryHandle key, const WChar* name, std::uint32_t* type,
                                    unsigned char* data, std::uint32_t* size) noexcept {
  return QueryWith(&::RegQueryValueExW, key, name, type, data, size);
}

std::int32_t RegistryCloseKey(RegistryHandle key) noexcept {
  if (key == nullptr || IsPredefined(ToKey(key))) return ERROR_SUCCESS;
  return ::RegCloseKey(ToKey(key));
}

std::uint64_t RegistryUserSettingsStamp() noexcept {
  return 0;  // the system's locale calls read the user's settings themselves
}

OSVersion GetOSVersion() noexcept {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
  static_assert(sizeof(OSVERSIONINFOA) == 148, "the narrow version record is 148 bytes");
  if (!::GetVersionExA(&info)) return OSVersion{0, 0, 0};
  return OSVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace tl::kestrel::platform
