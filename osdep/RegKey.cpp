// SPDX-License-Identifier: MIT
#include "osdep/RegKey.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/SharedLibrary.h"
#include "osdep/WChar.h"
#include "osdep/platform/netconnection.h"
#include "osdep/platform/registry.h"

namespace tl::kestrel::osdep {
namespace {

constexpr const char* kSourceFile = "osdep\\RegKey";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kConnect = 92;
constexpr int kOpenKey = 116;
constexpr int kStringSize = 226;
constexpr int kStringData = 233;
constexpr int kStringType = 240;
constexpr int kDwordSize = 253;
constexpr int kDwordData = 260;
constexpr int kDwordType = 265;
}  // namespace site

constexpr std::uint32_t kReadRights = 0x20009;       // READ_CONTROL, query and enumerate
constexpr std::uint32_t kReadWriteRights = 0x2000F;  // the above, set values, create keys

constexpr std::uint32_t kTypeText = 1;
constexpr std::uint32_t kTypeExpandableText = 2;
constexpr std::uint32_t kTypeDword = 4;

std::uint32_t WindowsRoot(RegRoot root) {
  switch (root) {
    case CurrentUser:
      return 0x80000001;
    case LocalMachine:
      return 0x80000002;
    case ClassesRoot:
      return 0x80000000;
    case Users:
      return 0x80000003;
  }
  return 0;  // no root: the open then fails with an invalid handle
}

[[noreturn]] void ThrowWinError(std::int32_t result, std::int32_t line) {
  throw WithLocation(WinError(static_cast<std::uint32_t>(result)), kSourceFile, line);
}

// The value's data after the two queries, with a NUL byte behind it.
struct ValueData {
  std::unique_ptr<unsigned char[]> bytes;
  std::uint32_t size = 0;
  std::uint32_t type = 0;
};

// The two queries through `query(type, data, size)`, with room for a wide
// NUL behind the data.
template <typename Query>
ValueData QueryValueWith(Query query, std::int32_t sizeLine, std::int32_t dataLine) {
  ValueData value;
  std::uint32_t size = 0;
  std::int32_t result = query(nullptr, nullptr, &size);
  if (result != platform::kErrorSuccess) ThrowWinError(result, sizeLine);
  const std::size_t room = static_cast<std::size_t>(size) + sizeof(WChar);
  value.bytes.reset(new unsigned char[room]);
  value.size = size;
  result = query(&value.type, value.bytes.get(), &value.size);
  if (result != platform::kErrorSuccess) ThrowWinError(result, dataLine);
  if (value.size > size) value.size = size;  // never past the buffer
  for (std::size_t i = 0; i < sizeof(WChar); ++i) value.bytes[value.size + i] = 0;
  return value;
}

ValueData QueryValue(void* key, const DLLWString& name, std::int32_t sizeLine,
                     std::int32_t dataLine) {
  const DLLString narrowName(name);  // code page 0
  return QueryValueWith(
      [key, &narrowName](std::uint32_t* type, unsigned char* data, std::uint32_t* size) {
        return platform::RegistryQueryValue(key, narrowName.c_str(), type, data, size);
      },
      sizeLine, dataLine);
}

}  // namespace

RegKey::RegKey(RegRoot root, const DLLWString& subKey, bool readOnly, bool create,
               const WChar* basePath, const WChar* machine)
    : m_rootHandle(nullptr), m_keyHandle(nullptr), m_machine(machine) {
  void* const predefined = platform::PredefinedRoot(WindowsRoot(root));
  if (!m_machine.empty()) {
    std::int32_t result;
    if (GetPlatformFamily() == 2) {
      result = platform::RegistryConnect(m_machine.c_str(), predefined, &m_rootHandle);
    } else {
      const DLLString narrowMachine(m_machine);  // code page 0
      result = platform::RegistryConnectNarrow(narrowMachine.c_str(), predefined, &m_rootHandle);
    }
    if (result != platform::kErrorSuccess) {
      m_rootHandle = nullptr;
      ThrowWinError(result, site::kConnect);
    }
  } else {
    m_rootHandle = predefined;
  }

  try {
    const DLLWString fullPath =
        DLLWString(basePath != nullptr ? basePath : TL_W("Software\\Tessaline\\")) + subKey;
    const DLLString narrowPath(fullPath);  // code page 0
    std::int32_t result;
    if (create) {
      result = platform::RegistryCreateKey(m_rootHandle, narrowPath.c_str(), kReadWriteRights,
                                           &m_keyHandle);
    } else {
      result = platform::RegistryOpenKey(m_rootHandle, narrowPath.c_str(),
                                         readOnly ? kReadRights : kReadWriteRights, &m_keyHandle);
    }
    if (result != platform::kErrorSuccess) {
      m_keyHandle = nullptr;
      ThrowWinError(result, site::kOpenKey);
    }
  } catch (...) {
    // A remote root is ours; the connection itself stays for the system.
    if (!m_machine.empty() && m_rootHandle != nullptr) platform::RegistryCloseKey(m_rootHandle);
    throw;
  }
}

RegKey::~RegKey() noexcept(false) {
  if (m_keyHandle != nullptr) platform::RegistryCloseKey(m_keyHandle);
  m_keyHandle = nullptr;
  if (m_machine.empty() || m_rootHandle == nullptr) return;

  platform::RegistryCloseKey(m_rootHandle);
  m_rootHandle = nullptr;
  // The connection to the remote machine goes with the network provider in
  // mpr.dll, loaded for this call only; its result is not looked at.
  SharedLibrary mpr(DLLWString(TL_W("mpr.dll")), true, false);
  DLLWString share = m_machine + DLLWString(TL_W("\\ipc$"));
  if (GetPlatformFamily() == 2) {
    void* cancel = mpr.GetSymbol(DLLString("WNetCancelConnection2W"), false);
    platform::CallCancelConnectionWide(cancel, share.c_str(), 0, 0);
  } else {
    void* cancel = mpr.GetSymbol(DLLString("WNetCancelConnection2A"), false);
    const DLLString narrowShare(share);  // code page 0
    platform::CallCancelConnectionNarrow(cancel, narrowShare.c_str(), 0, 0);
  }
}

DLLWString RegKey::QueryString(const DLLWString& name) {
  const ValueData value = QueryValue(m_keyHandle, name, site::kStringSize, site::kStringData);
  if (value.type != kTypeText && value.type != kTypeExpandableText)
    throw WithLocation(exception::InvalidOperation(), kSourceFile, site::kStringType);
  // Up to the first NUL, converted with code page 0; "%" references stay.
  return DLLWString(reinterpret_cast<const char*>(value.bytes.get()));
}

DLLWString RegKey::QueryWideString(const DLLWString& name) {
  void* const key = m_keyHandle;
  const ValueData value = QueryValueWith(
      [key, &name](std::uint32_t* type, unsigned char* data, std::uint32_t* size) {
        return platform::RegistryQueryValueWide(key, name.c_str(), type, data, size);
      },
      site::kStringSize, site::kStringData);
  if (value.type != kTypeText && value.type != kTypeExpandableText)
    throw WithLocation(exception::InvalidOperation(), kSourceFile, site::kStringType);
  // Up to the first NUL; the data are 16-bit units in the machine's order
  // (little-endian on every platform the library runs on). An odd byte at
  // the end is no unit and is dropped.
  const std::size_t units = value.size / sizeof(WChar);
  DLLWString text;
  for (std::size_t i = 0; i < units; ++i) {
    WChar unit;
    std::memcpy(&unit, value.bytes.get() + i * sizeof(WChar), sizeof unit);
    if (unit == WChar()) break;
    text.append(1, unit);
  }
  return text;
}

std::uint32_t RegKey::QueryDWORD(const DLLWString& name) {
  const ValueData value = QueryValue(m_keyHandle, name, site::kDwordSize, site::kDwordData);
  if (value.type != kTypeDword || value.size < 4)
    throw WithLocation(exception::InvalidOperation(), kSourceFile, site::kDwordType);
  const unsigned char* bytes = value.bytes.get();
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void TryQueryDWORD(RegKey& key, const DLLWString& name, std::uint32_t& value) {
  try {
    value = key.QueryDWORD(name);
  } catch (const WinError&) {
  } catch (const exception::InvalidArgument&) {
  } catch (const exception::InvalidOperation&) {
  }
}

std::int32_t GetPlatformFamily() { return platform::GetOSVersion().platformId == 1 ? 1 : 2; }

bool IsWindows2000() {
  // 0: not asked yet; else 1 + (is 5.0). Racing first calls store the same.
  static std::atomic<int> kept{0};
  int state = kept.load(std::memory_order_relaxed);
  if (state == 0) {
    const platform::OSVersion version = platform::GetOSVersion();
    state = 1 + ((version.major == 5 && version.minor == 0) ? 1 : 0);
    kept.store(state, std::memory_order_relaxed);
  }
  return state == 2;
}

}  // namespace tl::kestrel::osdep
