#pragma once

#include <cstdint>

#include "osdep/WChar.h"

// Low-level files by descriptor, after the C runtime's _wopen family. Flags and
// results use the Windows C runtime's values; the platform maps them. Every
// failure returns -1 and leaves the reason in errno.
namespace tl::kestrel::platform {

// Open flags, with their Windows C runtime values.
constexpr int kOpenReadOnly = 0x0000;
constexpr int kOpenWriteOnly = 0x0001;
constexpr int kOpenReadWrite = 0x0002;
constexpr int kOpenCreate = 0x0100;
constexpr int kOpenTruncate = 0x0200;
constexpr int kOpenBinary = 0x8000;
// Permission for a created file: readable and writable by its owner.
constexpr int kPermissionReadWrite = 0x0180;

// _wopen. On Linux the wide path is converted with code page 0, and the file
// is opened without following a symbolic link and closed on exec.
int OpenFile(const WChar* path, int flags, int permission) noexcept;
int ReadFile(int descriptor, void* buffer, std::uint32_t count) noexcept;
int WriteFile(int descriptor, const void* data, std::uint32_t count) noexcept;
// _lseek with a 32-bit offset; -1 (errno EOVERFLOW) when the result does not fit.
std::int32_t SeekFile(int descriptor, std::int32_t offset, int origin) noexcept;
int CloseFile(int descriptor) noexcept;

}  // namespace tl::kestrel::platform
