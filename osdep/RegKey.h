// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// The registry root a RegKey opens below. Note the order: the current user is
/// 0 and the local machine 1.
enum RegRoot : std::int32_t {
  CurrentUser = 0,   // HKEY_CURRENT_USER
  LocalMachine = 1,  // HKEY_LOCAL_MACHINE
  ClassesRoot = 2,   // HKEY_CLASSES_ROOT
  Users = 3,         // HKEY_USERS
};

/// One opened registry key, for reading settings. Every failure is thrown from
/// source file "osdep\RegKey": WinError with the registry's own error number
/// (2 for a missing key or value), or InvalidOperation for a value of the
/// wrong type. Neither copied nor shared.
///
/// On Linux the registry is a store of registry-editor export files (*.reg):
/// HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT and HKEY_USERS from /etc/tessaline/,
/// HKEY_CURRENT_USER from $XDG_CONFIG_HOME/tessaline/ (default
/// ~/.config/tessaline/); TESSALINE_REGISTRY_ROOT, when set, relocates both to
/// its machine/ and user/ folders.
class KESTREL_API RegKey {
 public:
  /// Opens (or with `create`, creates and opens) the key basePath + subKey
  /// below `root`, nothing inserted between them; a null `basePath` means
  /// "Software\Tessaline\", an empty one the sub-key alone. `readOnly` asks for
  /// read rights only (ignored with `create`). A null or empty `machine` is the
  /// local machine; another machine's name is used exactly as given.
  /// Throws WinError from line 92 (remote connection refused; 53 on Linux) or
  /// line 116 (key cannot be opened or created).
  RegKey(RegRoot root, const DLLWString& subKey, bool readOnly, bool create,
         const WChar* basePath = nullptr, const WChar* machine = nullptr);

  /// Releases the key, and for a remote machine the root handle and the
  /// network connection; may let the shared-library loader's errors pass.
  ~RegKey() noexcept(false);

  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  /// The text of a value of type 1 or 2, up to its first NUL, unexpanded.
  /// Throws WinError from line 226 (missing value) or 233, InvalidOperation
  /// from line 240 (not text).
  DLLWString QueryString(const DLLWString& name);

  /// QueryString without the narrowing: the text as stored, wide all the way
  /// (RegQueryValueExW), so that a character the process's code page lacks
  /// stays itself. For settings that name files. Throws as QueryString.
  DLLWString QueryWideString(const DLLWString& name);

  /// A value of type 4, little-endian. Throws WinError from line 253 (missing
  /// value) or 260, InvalidOperation from line 265 (not type 4, or shorter
  /// than four bytes).
  std::uint32_t QueryDWORD(const DLLWString& name);

 private:
  void* m_rootHandle;  // predefined root, or the remote root (owned)
  void* m_keyHandle;   // owned
  DLLWString m_machine;
};

/// Stores key.QueryDWORD(name) into `value`. If that throws WinError,
/// InvalidArgument or InvalidOperation, the exception is swallowed and `value`
/// keeps what it held: put the default there before the call. Other exceptions
/// pass through.
KESTREL_API void TryQueryDWORD(RegKey& key, const DLLWString& name, std::uint32_t& value);

/// The same into a signed 32-bit integer: the value's 32 bits as they are
/// stored (0xFFFFFFFF reads as -1).
inline void TryQueryDWORD(RegKey& key, const DLLWString& name, std::int32_t& value) {
  auto bits = static_cast<std::uint32_t>(value);
  TryQueryDWORD(key, name, bits);
  value = static_cast<std::int32_t>(bits);
}

/// 1 for the consumer platform family without a Unicode registry, 2 for every
/// other answer (always 2 on Linux).
KESTREL_API std::int32_t GetPlatformFamily();

/// True when the system is version 5.0 (never on Linux). The version is asked
/// once and kept for the life of the process.
KESTREL_API bool IsWindows2000();

}  // namespace tl::kestrel::osdep
