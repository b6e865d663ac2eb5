// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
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
constexpr int kOpenExclusive = 0x0400;  // with kOpenCreate: fail when the file exists
constexpr int kOpenBinary = 0x8000;
// Permission for a created file: readable and writable by its owner.
constexpr int kPermissionReadWrite = 0x0180;

// _wopen. On Linux the wide path is the UTF-8 file name whatever the locale
// (an unpaired surrogate fails with EILSEQ), the file is
// opened without following a symbolic link and closed on exec (and, where the
// owner may, without updating its access time), and anything but a regular
// file is refused (ENXIO) without blocking. On Windows the file
// may be renamed over or removed while it is open.
int OpenFile(const WChar* path, int flags, int permission) noexcept;
int ReadFile(int descriptor, void* buffer, std::uint32_t count) noexcept;
int WriteFile(int descriptor, const void* data, std::uint32_t count) noexcept;
// Reading and writing at an offset from the start; afterwards the file's own
// offset is unspecified.
int ReadFileAt(int descriptor, void* buffer, std::uint32_t count, std::int64_t offset) noexcept;
int WriteFileAt(int descriptor, const void* data, std::uint32_t count,
                std::int64_t offset) noexcept;
// _lseek with a 32-bit offset; -1 (errno EOVERFLOW) when the result does not fit.
std::int32_t SeekFile(int descriptor, std::int32_t offset, int origin) noexcept;
// The file's size in bytes, or -1.
std::int64_t FileSize(int descriptor) noexcept;
// The file's size in `size` and in `current` whether `path` still leads to
// it after a replacement by RenameOver; 0, or -1 when the descriptor cannot
// be examined. On Linux no path is looked up and no time stamp asked for: a
// file renamed over has no name left, which is what is checked (a file
// renamed away elsewhere still counts as current); on Windows, where
// RenameOver moves an open file away first, the path's file index is
// compared as in FileIsAtPath.
int FileState(int descriptor, const WChar* path, std::int64_t& size, bool& current) noexcept;
// Writes the file's data through to the disk (fsync, _commit); 0 or -1.
int SyncFile(int descriptor) noexcept;
int CloseFile(int descriptor) noexcept;

// An exclusive advisory lock on the whole file, shared with other processes
// and with other descriptors of this one: open file description locks on
// Linux, LockFileEx on Windows. Waits until the lock is free; 0 or -1.
// Closing the descriptor gives the lock up.
int LockWholeFile(int descriptor) noexcept;
int UnlockWholeFile(int descriptor) noexcept;

// 1 when `path` names the file open at `descriptor` (same device and inode,
// or same volume and file index), 0 when it names another file or nothing,
// -1 when the descriptor cannot be examined.
int FileIsAtPath(int descriptor, const WChar* path) noexcept;

// Renames `from` to `to`, replacing a file at `to` (rename, MoveFileEx with
// replace); 0 or -1. On Linux in one step. Windows refuses to replace a file
// that is open: the open file is first renamed away beside it and removed
// once `from` has its name, so for a moment the path names no file.
int RenameOver(const WChar* from, const WChar* to) noexcept;
// Removes the file at `path` (unlink, _wunlink); 0 or -1.
int RemoveFile(const WChar* path) noexcept;

// 1 when the file open at `descriptor` belongs to the process's user (on
// Linux its owner is the effective user; on Windows its owner is the token's
// user or the token's default owner, such as Administrators), 0 when it
// belongs to someone else, -1 when that cannot be told.
int FileOwnedByProcessUser(int descriptor) noexcept;

// The process's user as ASCII text for a file name (the effective user's
// number on Linux, the user's SID on Windows), NUL-terminated in `buffer`;
// false when it cannot be had or does not fit.
bool ProcessUserTag(char* buffer, std::size_t size) noexcept;

// Gives the file open at `descriptor`, whose name is `path`, the second name
// `name` in the same folder (a hard link), so that `path` can be replaced
// while the file lives on under `name`; 0, or -1 with EEXIST when `name` is
// taken.
int LinkOpenFile(int descriptor, const WChar* path, const WChar* name) noexcept;

// Calls `visit` with the name (no folder) of each regular file in `folder`
// whose name starts with `prefix` and that the process's user owns; links
// and anything but regular files are skipped. 0, or -1 when the folder
// cannot be read.
int ForEachOwnFile(const WChar* folder, const WChar* prefix,
                   void (*visit)(void* context, const WChar* name), void* context) noexcept;

}  // namespace tl::kestrel::platform
