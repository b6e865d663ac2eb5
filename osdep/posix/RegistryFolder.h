// SPDX-License-Identifier: MIT
#pragma once

// Linux and other POSIX systems only: the parts of the settings store behind
// osdep/platform/registry.h. Each folder of the store is listed, read and
// kept as one FolderData (RegistryFiles.cpp); its keys are found through
// their key lines or a KeyIndex (RegistryKeyIndex.cpp); created keys are
// written by RegistryCreate.cpp; the folders are named by RegistryFolders.cpp.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "osdep/posix/RegistryStore.h"

namespace tl::kestrel::platform::store {

// The folder that keeps `root`; empty when there is none (no home folder).
std::string FolderOf(RootId root);
// The same into `buffer` of `size` bytes, terminated, without allocating
// (but for a process without HOME): its length, 0 for none; a length of
// `size` or more tells that it did not fit (the buffer holds its start).
std::size_t FolderOf(RootId root, char* buffer, std::size_t size);
// The root's name as key lines write it.
const char* RootText(RootId root);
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

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Where a key line names its key: the path is texts[file] from offset on.
// A deletion line ([-KEY]) deletes that key and the keys below it.
struct KeyLine {
  std::uint32_t file;
  std::uint32_t offset;
  std::uint32_t length;
  RootId root;
  bool deletes = false;
};

// Every key of a folder's key lines (each key a line names, and each key
// above it) by root and folded path: its sections, in file order, and the
// deletion lines.
class KeyIndex {
 public:
  struct Section {
    std::uint32_t file;
    std::uint32_t offset;  // of the section's key path in the file's text
    std::uint32_t line;    // the key line's place among all key lines
  };
  void Build(const std::vector<std::string_view>& texts, const std::vector<KeyLine>& lines);
  // Whether the key exists; its sections that count (those after the last
  // deletion of the key or of a key above it) into `sections`.
  bool Find(RootId root, std::string_view path, std::vector<Section>& sections) const;

 private:
  struct Key {
    std::vector<Section> sections;
    std::uint32_t lastNamed = 0;  // 1 + the place of the last line naming it or a key below
  };
  std::unordered_map<std::string, Key> m_keys;
  // 1 + the place of the last deletion line of each deleted key.
  std::unordered_map<std::string, std::uint32_t> m_deleted;
};

// Everything one folder holds, parsed; never changed once built, but for the
// key index, which the first lookup of data kept for later opens builds.
struct FolderData {
  std::vector<FileStamp> stamps;
  // False when a file changed so shortly before it was read that a later
  // change could keep its stamp (coarse file times): then it is read again.
  bool trusted = false;
  // Each file's text, UTF-8: inside its bytes as read, or transcoded.
  std::vector<std::unique_ptr<unsigned char[]>> bytes;
  std::vector<std::string> transcoded;
  std::vector<std::string_view> texts;
  // Which files were read in the ANSI code page (8-bit, not UTF-8), and
  // that code page: the one the machine folder's Unicode files set.
  std::vector<bool> ansi;
  bool hasAnsi = false;
  std::uint32_t ansiCodePage = kDefaultAnsiCodePage;
  // Every key line, in file order (files in name order).
  std::vector<KeyLine> keyLines;

  // Whether the key `path` of `root` exists; hands each of its sections (file
  // and offset of its key path) to `onSection`, in file order. With `scan`
  // the key lines are compared one by one (data read for this one open);
  // else the index, built on first use, finds the key.
  bool Lookup(RootId root, std::string_view path, bool scan,
              const std::function<void(std::uint32_t, std::uint32_t)>& onSection) const;

 private:
  mutable std::once_flag m_indexed;
  mutable KeyIndex m_index;
};

// The current data of the folder of `root`: kept from an earlier read while
// its files are unchanged (`fresh` false), else read now (`fresh` true).
// 0, or the Windows error: 5 for a folder or file that cannot be read, 1009
// for a malformed file.
std::int32_t CurrentFolder(RootId root, std::shared_ptr<const FolderData>& data, bool& fresh);

// Reads a whole store file; 0, else the Windows error for it.
std::int32_t ReadWholeFile(const std::string& path, std::unique_ptr<unsigned char[]>& bytes,
                           std::size_t& size);

// Appends the key line of the key `parts` (UTF-8) to the created-keys file
// of the folder of `root`, holding the folder's lock file meanwhile, so that
// processes creating keys at once all keep theirs. Under the lock `recheck`
// reads the folder again and tells whether the key exists by now (then
// nothing is written); it returns 0 or the Windows error that ends the call.
std::int32_t PersistKey(RootId root, const std::vector<std::string_view>& parts,
                        const std::function<std::int32_t(bool& exists)>& recheck);

}  // namespace tl::kestrel::platform::store
