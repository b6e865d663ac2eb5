// SPDX-License-Identifier: MIT
// Linux only: a folder's changes seen through inotify (see FolderWatch.h).
#include "osdep/posix/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tl::kestrel::platform {

namespace {

constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kAboveEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

void FolderWatch::Forget() noexcept {
  m_descriptor = -1;
  m_placed = false;
  m_watch = -1;
  m_above.clear();
}

void FolderWatch::Remove() noexcept {
  if (m_watch != -1) ::inotify_rm_watch(m_descriptor, m_watch);
  for (const Above& above : m_above) ::inotify_rm_watch(m_descriptor, above.watch);
  m_watch = -1;
  m_above.clear();
  m_placed = false;
}

// Watches each folder from the top down, so that a folder made or moved
// after its parent was watched shows as an event there. The walk stops at the
// first that is missing (or not a folder); any other failure watches nothing.
bool FolderWatch::Place() noexcept {
  Remove();
  try {
    std::string path = m_folder[0] == '/' ? "/" : ".";
    for (std::size_t start = 0; start <= m_folder.size();) {
      std::size_t end = m_folder.find('/', start);
      if (end == std::string::npos) end = m_folder.size();
      const std::string part = m_folder.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      const int watch = ::inotify_add_watch(m_descriptor, path.c_str(), kAboveEvents);
      if (watch == -1) return false;  // it was found a step ago: an error, not a gap
      m_above.push_back(Above{watch, part});
      if (path.back() != '/') path += '/';
      path += part;
      if (end == m_folder.size()) break;
      if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        m_placed = true;  // missing: the folder above tells when it comes
        return true;
      }
    }
    m_watch = ::inotify_add_watch(m_descriptor, m_folder.c_str(), kFolderEvents);
    m_placed = m_watch != -1 || errno == ENOENT || errno == ENOTDIR;
  } catch (...) {
    m_placed = false;
  }
  if (!m_placed) Remove();
  return m_placed;
}

std::uint64_t FolderWatch::Look(const std::string& folder, bool& changed) noexcept {
  changed = false;
  if (folder.empty()) return 0;
  if (m_descriptor == -1) {
    m_descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_descriptor == -1) return 0;
  }
  // Any event of the folder's own watch is a change; above it, only one of
  // the entry that leads down to it, or the end of a watch.
  bool lost = !m_placed || folder != m_folder;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(m_descriptor, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) lost = true;
      if (event->wd == m_watch) {
        changed = true;
        lost = lost || (event->mask & kWatchEnds) != 0;
        continue;
      }
      for (const Above& above : m_above)
        if (above.watch == event->wd &&
            ((event->mask & kWatchEnds) != 0 ||
             (event->len != 0 && std::strcmp(event->name, above.next.c_str()) == 0)))
          lost = true;
    }
  }
  if (lost) {
    changed = true;
    try {
      m_folder = folder;
    } catch (...) {
      Remove();
      return 0;
    }
    if (!Place()) return 0;
  }
  if (changed) ++m_changes;
  return m_changes;
}

}  // namespace tl::kestrel::platform
