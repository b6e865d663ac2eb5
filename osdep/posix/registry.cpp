// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the registry as a store of export files
// (layout and syntax in RegistryStore.h, its parts in RegistryFolder.h).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "osdep/platform/codepage.h"
#include "osdep/platform/registry.h"
#include "osdep/posix/RegistryFolder.h"
#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform {
namespace {

using store::RootId;

constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::int32_t kErrorOutOfMemory = 14;

// An opened key: the folder's data as it was when the key was opened (none
// for a key created since), and the key's number in it.
struct StoreKey {
  static constexpr std::uint32_t kMagic = 0x4B455952;  // "RYEK"
  std::uint32_t magic = kMagic;
  std::shared_ptr<const store::FolderData> data;
  std::uint32_t number = 0;
};

bool IsPredefined(RegistryHandle handle, RootId& root) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < 0x80000000u || value > 0x80000003u) return false;
  root = static_cast<RootId>(value - 0x80000000u);
  return true;
}

// Narrow text of code page 0 to UTF-8, by way of UTF-16.
std::string NarrowToUtf8(const char* text) {
  const std::size_t length = std::strlen(text);
  if (std::all_of(text, text + length, [](char c) { return (c & 0x80) == 0; }))
    return std::string(text, length);
  std::u16string wide(length, u'\0');
  std::size_t units = NarrowToWide(0, text, length, wide.data(), wide.size());
  if (units > wide.size()) {
    wide.resize(units);
    units = NarrowToWide(0, text, length, wide.data(), wide.size());
  }
  if (units == 0) throw std::invalid_argument("not text of code page 0");
  return utf::Utf16ToUtf8(wide.data(), units < wide.size() ? units : wide.size());
}

// UTF-16LE bytes to narrow text of code page 0.
std::string Utf16LeToNarrow(const unsigned char* bytes, std::size_t byteCount) {
  const std::u16string wide = utf::Utf16LeUnits(bytes, byteCount);
  const std::size_t count = wide.size();
  std::string narrow(count * 2, '\0');
  std::size_t size = WideToNarrow(0, wide.data(), count, narrow.data(), narrow.size());
  if (size > narrow.size()) {
    narrow.resize(size);
    size = WideToNarrow(0, wide.data(), count, narrow.data(), narrow.size());
  }
  if (size == 0 && count != 0) throw std::invalid_argument("no text of code page 0");
  narrow.resize(size < narrow.size() ? size : narrow.size());
  return narrow;
}

// Finds the key `path` (parts joined by single backslashes) of `root`:
// whether it exists, and then the key to hand out in `key`.
std::int32_t LoadKey(RootId root, std::string_view path, bool& exists,
                     std::unique_ptr<StoreKey>& key) {
  key.reset();
  std::shared_ptr<const store::FolderData> data;
  if (const std::int32_t failed = store::CurrentFolder(root, data)) return failed;
  std::uint32_t number = root;
  exists = path.empty() || (data != nullptr && data->FindKey(root, path, number));
  if (exists) {
    key = std::make_unique<StoreKey>();
    key->data = std::move(data);
    key->number = number;
  }
  return kErrorSuccess;
}

// Checks a key path as the registry does, without copying it: 0 for a path
// that names a key, with one trailing backslash left out of `path`.
std::int32_t CheckPath(std::string_view& path) {
  if (!path.empty() && path[0] == '\\') return kErrorBadPathname;
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  // No empty part: no backslash at either end, none after another.
  if (!path.empty() && (path.back() == '\\' || path.find("\\\\") != std::string_view::npos))
    return kErrorInvalidParameter;
  return kErrorSuccess;
}

std::int32_t OpenOrCreate(RegistryHandle root, const char* path, std::uint32_t access,
                          RegistryHandle* result, bool create) noexcept {
  if (result == nullptr || path == nullptr) return kErrorInvalidParameter;
  *result = nullptr;
  RootId rootId;
  if (!IsPredefined(root, rootId)) return kErrorInvalidHandle;
  try {
    const std::string converted = NarrowToUtf8(path);
    std::string_view utf8(converted);
    if (const std::int32_t refused = CheckPath(utf8)) return refused;
    std::unique_ptr<StoreKey> key;
    bool exists = false;
    if (const std::int32_t loaded = LoadKey(rootId, utf8, exists, key)) return loaded;
    if (!exists) {
      if (!create) return kErrorFileNotFound;
      // Another process may create it meanwhile: the store reads the
      // folder again under the lock that creating a key takes.
      const std::int32_t persisted = store::PersistKey(
          rootId, utf8, [&](bool& now) { return LoadKey(rootId, utf8, now, key); });
      if (persisted != kErrorSuccess) return persisted;
      if (key == nullptr) key = std::make_unique<StoreKey>();
    }
    if ((access & (kKeySetValue | kKeyCreateSubKey)) != 0 &&
        ::access(store::FolderOf(rootId).c_str(), W_OK) != 0)
      return kErrorAccessDenied;
    *result = key.release();
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  } catch (...) {
    return kErrorInvalidParameter;
  }
}

StoreKey* KeyOf(RegistryHandle handle) {
  RootId root;
  if (handle == nullptr || IsPredefined(handle, root)) return nullptr;
  auto* key = static_cast<StoreKey*>(handle);
  return key->magic == StoreKey::kMagic ? key : nullptr;
}

}  // namespace

RegistryHandle PredefinedRoot(std::uint32_t windowsRoot) noexcept {
  if (windowsRoot < 0x80000000u || windowsRoot > 0x80000003u) return nullptr;
  return reinterpret_cast<RegistryHandle>(static_cast<std::uintptr_t>(windowsRoot));
}

std::int32_t RegistryConnect(const WChar*, RegistryHandle, RegistryHandle* result) noexcept {
  if (result != nullptr) *result = nullptr;
  return kErrorBadNetPath;  // no remote registries here
}

std::int32_t RegistryConnectNarrow(const char*, RegistryHandle, RegistryHandle* result) noexcept {
  if (result != nullptr) *result = nullptr;
  return kErrorBadNetPath;
}

std::int32_t RegistryOpenKey(RegistryHandle root, const char* path, std::uint32_t access,
                             RegistryHandle* result) noexcept {
  return OpenOrCreate(root, path, access, result, false);
}

std::int32_t RegistryCreateKey(RegistryHandle root, const char* path, std::uint32_t access,
                               RegistryHandle* result) noexcept {
  return OpenOrCreate(root, path, access, result, true);
}

namespace {

// Both queries: the value `utf8Name()` names, its texts narrowed to code
// page 0 when `narrowTexts`, else handed out as stored (UTF-16LE).
template <typename NameOf>
std::int32_t QueryStoredValue(RegistryHandle handle, NameOf utf8Name, bool narrowTexts,
                              std::uint32_t* type, unsigned char* data,
                              std::uint32_t* size) noexcept {
  StoreKey* key = KeyOf(handle);
  if (key == nullptr) return kErrorInvalidHandle;
  if (size == nullptr && data != nullptr) return kErrorInvalidParameter;
  try {
    const store::FolderData::Value* found =
        key->data == nullptr ? nullptr : key->data->FindValue(key->number, utf8Name());
    if (found == nullptr) return kErrorFileNotFound;

    std::string narrow;
    const unsigned char* bytes = key->data->bytes.data() + found->data;
    std::size_t count = found->dataSize;
    if (narrowTexts && (found->type == 1 || found->type == 2 || found->type == 7)) {
      narrow = Utf16LeToNarrow(bytes, count);
      bytes = reinterpret_cast<const unsigned char*>(narrow.data());
      count = narrow.size();
    }
    if (count > 0xFFFFFFFFu) return kErrorMoreData;
    if (type != nullptr) *type = found->type;
    if (data == nullptr) {
      if (size != nullptr) *size = static_cast<std::uint32_t>(count);
      return kErrorSuccess;
    }
    if (*size < count) {
      *size = static_cast<std::uint32_t>(count);
      return kErrorMoreData;
    }
    if (count != 0) std::memcpy(data, bytes, count);
    *size = static_cast<std::uint32_t>(count);
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  } catch (...) {
    return kErrorInvalidParameter;
  }
}

}  // namespace

std::int32_t RegistryQueryValue(RegistryHandle handle, const char* name, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* size) noexcept {
  // Texts are handed out as narrow text of code page 0.
  return QueryStoredValue(
      handle, [name] { return NarrowToUtf8(name != nullptr ? name : ""); }, true, type, data, size);
}

std::int32_t RegistryQueryValueWide(RegistryHandle handle, const WChar* name, std::uint32_t* type,
                                    unsigned char* data, std::uint32_t* size) noexcept {
  return QueryStoredValue(
      handle,
      [name] {
        std::size_t count = 0;
        while (name != nullptr && name[count] != WChar()) ++count;
        return utf::Utf16ToUtf8(name, count);
      },
      false, type, data, size);
}

std::int32_t RegistryCloseKey(RegistryHandle handle) noexcept {
  RootId root;
  if (IsPredefined(handle, root)) return kErrorSuccess;
  StoreKey* key = KeyOf(handle);
  if (key == nullptr) return kErrorInvalidHandle;
  key->magic = 0;
  delete key;
  return kErrorSuccess;
}

std::uint64_t RegistryUserSettingsStamp() noexcept {
  return store::FolderStamp(store::kCurrentUser);
}

OSVersion GetOSVersion() noexcept {
  // Stands for the Unicode platform family of a later version than 5.0.
  return OSVersion{2, 10, 0};
}

}  // namespace tl::kestrel::platform
