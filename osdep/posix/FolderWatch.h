// SPDX-License-Identifier: MIT
#pragma once

// Linux only: tells cheaply whether a folder may have changed, from one
// inotify descriptor read without blocking. The folder's own entries are
// watched, and so is each folder above it for the one entry that leads down
// to it, so that the folder (or a folder above it) moved, removed, made or
// linked elsewhere counts as a change too. While the folder is missing, the
// folders above it that exist are watched for the entry that would lead to it.
// Not thread-safe: its user holds a lock around each call. The descriptor is
// kept to the end of the process, so that a call made while the process ends
// never reads a descriptor that was closed and opened again for another file.

#include <cstdint>
#include <string>
#include <vector>

namespace tl::kestrel::platform {

class FolderWatch {
 public:
  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // A number that is the same as at the last call while nothing has changed
  // in or above `folder` (or the folder named last time), and another one
  // when something may have; 0 when that cannot be told (no inotify, a
  // folder that cannot be watched). `changed` tells whether it moved on.
  std::uint64_t Look(const std::string& folder, bool& changed) noexcept;
  // Whether the folder itself was found when it was last watched.
  bool FolderFound() const { return m_watch != -1; }

  // For a child process, which shares its parent's descriptor and events:
  // forgets them, so that the child opens its own.
  void Forget() noexcept;

 private:
  // A folder above, and the name in it that leads down to the folder.
  struct Above {
    int watch;
    std::string next;
  };
  bool Place() noexcept;
  void Remove() noexcept;

  int m_descriptor = -1;
  std::string m_folder;
  bool m_placed = false;
  int m_watch = -1;  // the folder's own; -1 while it is missing
  std::vector<Above> m_above;
  std::uint64_t m_changes = 1;
};

}  // namespace tl::kestrel::platform
