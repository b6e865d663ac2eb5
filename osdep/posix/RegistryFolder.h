// SPDX-License-Identifier: MIT
#pragma once

// Linux and other POSIX systems only: the parts of the settings store behind
// osdep/platform/registry.h. Each folder of the store is listed, read and
// kept as one FolderData (RegistryFiles.cpp); created keys are written by
// RegistryCreate.cpp; the folders are named by RegistryFolders.cpp.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "osdep/kestrel_export.h"
#include "osdep/posix/RegistryStore.h"

namespace tl::kestrel::platform::store {

// The folder that keeps `root`; empty when there is none (no home folder).
std::string FolderOf(RootId root);
// A number that changes whenever the folder of `root` may have changed, or
// the folders above it, or whether it exists (FolderWatch.h): no path is
// looked up but the folder's name from the environment. 0 when that cannot
// be told: no inotify, a folder that cannot be watched, or a store file that
// is a link (a symbolic one, or a second name of a file elsewhere, may change
// unseen).
std::uint64_t FolderStamp(RootId root) noexcept;
// True for the name of a store file: "*.reg", not starting with ".".
inline bool IsStoreFileName(std::string_view name) {
  return name.size() >= 5 && name[0] != '.' &&
         StartsWithAsciiWord(name.substr(name.size() - 4), ".reg");
}
// The roots a file of the folder of `root` may name.
inline unsigned AllowedRoots(RootId root) {
  return root == kCurrentUser ? kUserRoots : kMachineRoots;
}

// What identifies one state of a store file.
struct FileStamp {
  std::string name;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;

  bool operator==(const FileStamp& o) const {
    return name == o.name && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// One store file, read and decoded: `text` lies in `bytes` or in `storage`.
struct StoreFile {
  std::vector<unsigned char> bytes;
  std::string storage;
  std::string_view text;
  bool ansi = false;
};

// A key's entry: the key above it, its own name as written (ignoring case).
struct KeyEntry {
  std::uint32_t above;
  std::string_view name;
  bool operator==(const KeyEntry& other) const {
    return above == other.above && EqualIgnoringCase(name, other.name);
  }
};
struct KeyEntryHash {  // not noexcept, so that the map keeps every entry's hash
  std::size_t operator()(const KeyEntry& e) const { return HashIgnoringCase(e.name, e.above); }
};

// Everything one folder holds, parsed, its files applied one after another
// in name order; never changed once built. Each key has a number: the roots
// have theirs (RootId), and every other key is found by the number of the
// key above it and its own name (in the files kept here), so that a key
// costs its name's size, however deep it lies. A deleted key loses its
// entry, and with it every key and value below it. A key's value lines are
// kept in file order; the last line of a name counts.
struct FolderData {
  // A value line: its name and data among `bytes` (texts UTF-16LE), or a
  // deletion; and the line of the same key before it.
  struct Value {
    static constexpr std::uint32_t kDeleted = ~0u;
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::uint32_t type;
    std::size_t name;
    std::size_t nameSize;
    std::size_t data;
    std::size_t dataSize;
    std::size_t before;  // kNone for the key's first
  };

  std::vector<FileStamp> stamps;
  std::uint64_t watched = 0;  // the folder's FolderStamp just before it was listed
  // False while a file may change again and keep its stamp (coarse times).
  bool settled = false;
  // Whether a file was read in the ANSI code page, and that code page.
  bool hasAnsi = false;
  std::uint32_t ansiCodePage = kDefaultAnsiCodePage;
  std::vector<StoreFile> files;  // in name order, their texts named by `keys`
  std::unordered_map<KeyEntry, std::uint32_t, KeyEntryHash> keys;
  // Every value line, in file order, and the last line of each key (by its
  // number; kNone for none).
  std::vector<Value> values;
  std::vector<std::size_t> lastValue = std::vector<std::size_t>(4, Value::kNone);
  // The names and the data of every value line, one after another.
  std::vector<unsigned char> bytes;

  // The number of the key `path` of `root` into `key`; false for none.
  bool FindKey(RootId root, std::string_view path, std::uint32_t& key) const;
  // The value `name` of the key numbered `key`; null when there is none.
  const Value* FindValue(std::uint32_t key, std::string_view name) const;
};

// The current data of the folder of `root`: kept from an earlier read while
// its files are unchanged, else read now; null for a missing folder. 0, or
// the Windows error: 5 for a folder or file that cannot be read, 1009 for a
// malformed file.
std::int32_t CurrentFolder(RootId root, std::shared_ptr<const FolderData>& data);

// Appends the key line of the key `path` (UTF-8, no empty part) to the created-keys file
// of the folder of `root`, holding the folder's lock file meanwhile, so that
// processes creating keys at once all keep theirs. Under the lock `recheck`
// reads the folder again and tells whether the key exists by now (then
// nothing is written); it returns 0 or the Windows error that ends the call.
std::int32_t PersistKey(RootId root, std::string_view path,
                        const std::function<std::int32_t(bool& exists)>& recheck);

#ifdef KESTREL_TESTING
// Test builds only: moves the store's clock `seconds` ahead of the real one,
// so that files changed just now count as settled without waiting.
KESTREL_TESTING_API void AdvanceStoreClock(int seconds) noexcept;
#endif

}  // namespace tl::kestrel::platform::store
