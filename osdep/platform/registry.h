// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/WChar.h"

// The registry, after the Win32 calls RegConnectRegistry, RegOpenKeyExA,
// RegCreateKeyExA, RegQueryValueExA and RegCloseKey. Every call returns a
// Windows error number: 0 on success.
namespace tl::kestrel::platform {

using RegistryHandle = void*;

constexpr std::int32_t kErrorSuccess = 0;
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorBadNetPath = 53;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::int32_t kErrorBadPathname = 161;
constexpr std::int32_t kErrorMoreData = 234;
constexpr std::int32_t kErrorBadDatabase = 1009;
constexpr std::int32_t kErrorRegistryIoFailed = 1016;

// The predefined handle of a Windows root (0x80000000 HKEY_CLASSES_ROOT to
// 0x80000003 HKEY_USERS); null for any other value.
RegistryHandle PredefinedRoot(std::uint32_t windowsRoot) noexcept;

// RegConnectRegistryW and RegConnectRegistryA: the remote machine's root into
// `result`.
std::int32_t RegistryConnect(const WChar* machine, RegistryHandle root,
                             RegistryHandle* result) noexcept;
std::int32_t RegistryConnectNarrow(const char* machine, RegistryHandle root,
                                   RegistryHandle* result) noexcept;

// RegOpenKeyExA with options 0: opens the existing key `path` (narrow text of
// code page 0) below `root` with the access rights `access`. As on Windows, a
// path that starts with a backslash gives kErrorBadPathname, and one with an
// empty part (two backslashes together) kErrorInvalidParameter; one trailing
// backslash is ignored.
std::int32_t RegistryOpenKey(RegistryHandle root, const char* path, std::uint32_t access,
                             RegistryHandle* result) noexcept;

// RegCreateKeyExA, non-volatile, no class, no security attributes: opens the
// key, creating it (and its missing parents) first when it does not exist.
std::int32_t RegistryCreateKey(RegistryHandle root, const char* path, std::uint32_t access,
                               RegistryHandle* result) noexcept;

// RegQueryValueExA. `type` and `data` may be null. With `data` null, `*size`
// receives the data's size; otherwise `*size` is the buffer's size on the way
// in and the data's size on the way out, and a buffer that is too small gives
// kErrorMoreData. Texts (types 1, 2 and 7) come as narrow text of code page 0.
std::int32_t RegistryQueryValue(RegistryHandle key, const char* name, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* size) noexcept;

// RegQueryValueExW: as RegistryQueryValue, with the value's name in wide
// text and texts (types 1, 2 and 7) as stored, in 16-bit units of UTF-16
// (the sizes count bytes), never narrowed.
std::int32_t RegistryQueryValueWide(RegistryHandle key, const WChar* name, std::uint32_t* type,
                                    unsigned char* data, std::uint32_t* size) noexcept;

// RegCloseKey; predefined roots are not closed.
std::int32_t RegistryCloseKey(RegistryHandle key) noexcept;

// A stamp of the current user's settings (HKEY_CURRENT_USER): two calls that
// give the same stamp, not 0, tell that none of those settings changed
// between them. 0 when that cannot be told. Far cheaper than opening a key.
std::uint64_t RegistryUserSettingsStamp() noexcept;

// GetVersionExA of a zeroed OSVERSIONINFOA: the platform identifier and the
// major and minor version (all 0 when the call fails).
struct OSVersion {
  std::uint32_t platformId;
  std::uint32_t major;
  std::uint32_t minor;
};
OSVersion GetOSVersion() noexcept;

}  // namespace tl::kestrel::platform
