// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: finding a key among the key lines of a
// settings-store folder, line by line or through the folder's index.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

// How a key line's path stands to a key's path.
enum class Relation {
  kNone,   // another key
  kSame,   // the key line names the key: a section of it
  kBelow,  // the key line names a key below it: the key exists
};

// Every key the line names (its whole path, and each start of it before a
// backslash) compared whole.
Relation RelationIgnoringCase(std::string_view line, std::string_view path) {
  if (EqualIgnoringCase(line, path)) return Relation::kSame;
  for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 1))
    if (EqualIgnoringCase(line.substr(0, at), path)) return Relation::kBelow;
  return Relation::kNone;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Case folding maps one character to one, so while both texts are ASCII the
// line's path is the key, a key below it (a backslash follows) or another
// key; a character beyond ASCII may fold into an ASCII one (or a text of
// another length in bytes), and leaves the comparison to the whole texts.
Relation RelationOf(std::string_view line, std::string_view path, bool pathIsAscii) {
  // Folding keeps the number of characters: a line shorter in bytes than an
  // ASCII path has fewer characters, and names neither it nor a key below.
  if (pathIsAscii && line.size() < path.size()) return Relation::kNone;
  const std::size_t limit = line.size() < path.size() ? line.size() : path.size();
  // Mostly the two share a long start byte for byte (the keys above): 8
  // bytes at a time while they are the same and ASCII.
  std::size_t i = 0;
  for (; limit - i >= 8; i += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, line.data() + i, 8);
    std::memcpy(&b, path.data() + i, 8);
    if (a != b || (a & 0x8080808080808080u) != 0) break;
  }
  for (; i < limit; ++i) {
    const char a = line[i];
    const char b = path[i];
    if (((a | b) & 0x80) != 0) return RelationIgnoringCase(line, path);
    if (a != b && AsciiUpper(a) != AsciiUpper(b)) return Relation::kNone;
  }
  if (line.size() == path.size()) return Relation::kSame;
  return line.size() > path.size() && line[path.size()] == '\\' ? Relation::kBelow
                                                                : Relation::kNone;
}

// The index's key of `path` below `root`: the root, then the folded path.
std::string IndexKey(RootId root, std::string_view path) {
  std::string key(1, static_cast<char>('0' + root));
  AppendFolded(key, path);
  return key;
}

}  // namespace

void KeyIndex::Build(const std::vector<std::string_view>& texts,
                     const std::vector<KeyLine>& lines) {
  std::unordered_map<std::string, Key> keys;
  std::unordered_map<std::string, std::uint32_t> deleted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const KeyLine& line = lines[i];
    const auto place = static_cast<std::uint32_t>(i + 1);
    std::string key = IndexKey(line.root, texts[line.file].substr(line.offset, line.length));
    if (line.deletes) {
      deleted[std::move(key)] = place;
      continue;
    }
    // Folding keeps every backslash where it was: each one ends a key above.
    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
      keys[key.substr(0, at)].lastNamed = place;
    Key& named = keys[key];
    named.lastNamed = place;
    named.sections.push_back(Section{line.file, line.offset, place});
  }
  m_keys.swap(keys);
  m_deleted.swap(deleted);
}

bool KeyIndex::Find(RootId root, std::string_view path, std::vector<Section>& sections) const {
  const std::string key = IndexKey(root, path);
  const auto found = m_keys.find(key);
  if (found == m_keys.end()) return false;
  // The last deletion of the key or of a key above it.
  std::uint32_t deletedAt = 0;
  if (!m_deleted.empty()) {
    for (std::size_t at = key.find('\\');; at = key.find('\\', at + 1)) {
      const auto deletion = m_deleted.find(at == std::string::npos ? key : key.substr(0, at));
      if (deletion != m_deleted.end() && deletion->second > deletedAt) deletedAt = deletion->second;
      if (at == std::string::npos) break;
    }
  }
  if (found->second.lastNamed < deletedAt) return false;
  for (const Section& section : found->second.sections)
    if (section.line > deletedAt) sections.push_back(section);
  return true;
}

bool FolderData::Lookup(RootId root, std::string_view path, bool scan,
                        const std::function<void(std::uint32_t, std::uint32_t)>& onSection) const {
  std::vector<KeyIndex::Section> sections;
  bool exists = false;
  if (scan) {
    bool pathIsAscii = true;
    for (const char c : path) pathIsAscii = pathIsAscii && (c & 0x80) == 0;
    for (std::size_t i = 0; i < keyLines.size(); ++i) {
      const KeyLine& line = keyLines[i];
      if (line.root != root) continue;
      const std::string_view linePath = texts[line.file].substr(line.offset, line.length);
      if (line.deletes) {
        // Deleting the key or a key above it undoes what came before.
        if (RelationOf(path, linePath, false) != Relation::kNone) {
          exists = false;
          sections.clear();
        }
        continue;
      }
      // Most lines are told apart by their length alone (as RelationOf
      // would), without a call.
      if (pathIsAscii && linePath.size() < path.size()) continue;
      const Relation relation = RelationOf(linePath, path, pathIsAscii);
      if (relation == Relation::kNone) continue;
      exists = true;
      if (relation == Relation::kSame)
        sections.push_back(KeyIndex::Section{line.file, line.offset, 0});
    }
  } else {
    // Built once, by the first lookup that needs it; a failed build (out of
    // memory) throws out of call_once and is tried again by the next.
    std::call_once(m_indexed, [this] { m_index.Build(texts, keyLines); });
    exists = m_index.Find(root, path, sections);
  }
  for (const KeyIndex::Section& section : sections) onSection(section.file, section.offset);
  return exists;
}

}  // namespace tl::kestrel::platform::store
