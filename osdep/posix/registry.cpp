// Linux and other POSIX systems only: the registry as a store of export files
// (layout and syntax in RegistryStore.h).
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "osdep/AnsiToWide.h"
#include "osdep/platform/registry.h"
#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/Utf8.h"

namespace tl::kestrel::platform {
namespace {

using store::RootId;

constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr char kCreatedKeysFile[] = "created-keys.reg";
constexpr char kRootVariable[] = "TESSALINE_REGISTRY_ROOT";
// Files changed this recently may change again without a new file time.
constexpr time_t kSettleSeconds = 2;

struct Value {
  std::string name;  // UTF-8, as written
  std::uint32_t type;
  std::vector<unsigned char> data;  // texts as UTF-16LE bytes
};

struct KeyEntry {
  std::vector<Value> values;
  std::unordered_map<std::string, std::size_t> byName;  // folded name to index
};

// What identifies one state of a store file.
struct FileStamp {
  std::string name;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;

  bool operator==(const FileStamp& other) const {
    return name == other.name && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// Hashes of folded key names, built part by part: equal for two names that
// are equal ignoring case. An ASCII part is folded eight bytes at a time;
// any other part is folded into `scratch` first.
constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15ull;

std::uint64_t MixHash(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * kHashFactor;
  return hash ^ (hash >> 29);
}

std::uint64_t RootHash(RootId root) { return MixHash(0x6B657973ull, root); }

// Upper case of the ASCII letters of eight ASCII bytes.
std::uint64_t UpperAscii(std::uint64_t word) {
  const std::uint64_t fromA = word + 0x1F1F1F1F1F1F1F1Full;  // high bit: byte >= 'a'
  const std::uint64_t pastZ = word + 0x0505050505050505ull;  // high bit: byte > 'z'
  return word - (((fromA & ~pastZ) & 0x8080808080808080ull) >> 2);
}

// The first `size` (below 8) bytes at `bytes`, in the low bytes of a word.
std::uint64_t LoadShort(const char* bytes, std::size_t size) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < size; ++i)
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return word;
}

std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t HashFoldedBytes(std::uint64_t hash, const char* bytes, std::size_t size) {
  hash = MixHash(hash, size);
  for (; size >= 8; bytes += 8, size -= 8) hash = MixHash(hash, LoadWord(bytes));
  if (size != 0) hash = MixHash(hash, LoadShort(bytes, size));
  return hash;
}

std::uint64_t HashPart(std::uint64_t hash, std::string_view part, std::string& scratch) {
  // ASCII text is folded word by word on the way; any other goes by its
  // folded form.
  std::uint64_t ascii = MixHash(hash, part.size());
  const char* bytes = part.data();
  std::size_t size = part.size();
  for (; size >= 8; bytes += 8, size -= 8) {
    const std::uint64_t word = LoadWord(bytes);
    if ((word & kHighBits) != 0) break;
    ascii = MixHash(ascii, UpperAscii(word));
  }
  if (size < 8) {
    const std::uint64_t word = LoadShort(bytes, size);
    if ((word & kHighBits) == 0) return size == 0 ? ascii : MixHash(ascii, UpperAscii(word));
  }
  scratch.clear();
  store::AppendFolded(scratch, part);
  return HashFoldedBytes(hash, scratch.data(), scratch.size());
}

// The key index of a folder: every key named by a key line, or by the start
// of one (a key with keys below it), once: where its name is written, and
// its sections in order.
struct KeyIndex {
  struct Name {
    std::uint64_t hash;
    std::uint32_t file;
    std::uint32_t offset;  // of the path in the file's text
    std::uint32_t length;
    RootId root;
    std::int32_t firstSection = -1;
    std::int32_t lastSection = -1;
  };
  // Where a section's key path starts; the next section of the same key.
  struct Section {
    std::uint32_t file;
    std::uint32_t offset;
    std::int32_t next;
  };
  std::vector<Name> names;
  std::vector<Section> sections;
  std::vector<std::int32_t> slots;  // open addressing over `names`; -1 free

  static std::string_view PathOf(const std::vector<std::string_view>& texts, const Name& name) {
    return texts[name.file].substr(name.offset, name.length);
  }

  // The name of `path` below `root`, or -1.
  std::int32_t Find(const std::vector<std::string_view>& texts, RootId root, std::string_view path,
                    std::uint64_t hash) const {
    if (slots.empty()) return -1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::int32_t index = slots[at];
      if (index < 0) return -1;
      const Name& name = names[static_cast<std::size_t>(index)];
      if (name.hash == hash && name.root == root &&
          store::EqualIgnoringCase(PathOf(texts, name), path))
        return index;
    }
  }

  // Notes the key of the first `length` bytes of the path at `offset` in
  // file `file`; with `section`, a section of that key starts there.
  void Add(const std::vector<std::string_view>& texts, RootId root, std::uint32_t file,
           std::uint32_t offset, std::uint32_t length, std::uint64_t hash, bool section) {
    if ((names.size() + 1) * 2 > slots.size()) Grow();
    const std::string_view path = texts[file].substr(offset, length);
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    std::int32_t index = -1;
    for (;; at = (at + 1) & mask) {
      index = slots[at];
      if (index < 0) break;
      const Name& name = names[static_cast<std::size_t>(index)];
      if (name.hash == hash && name.root == root &&
          store::EqualIgnoringCase(PathOf(texts, name), path))
        break;
    }
    if (index < 0) {
      index = static_cast<std::int32_t>(names.size());
      names.push_back(Name{hash, file, offset, length, root});
      slots[at] = index;
    }
    if (!section) return;
    Name& name = names[static_cast<std::size_t>(index)];
    const auto added = static_cast<std::int32_t>(sections.size());
    sections.push_back(Section{file, offset, -1});
    if (name.lastSection < 0) {
      name.firstSection = added;
    } else {
      sections[static_cast<std::size_t>(name.lastSection)].next = added;
    }
    name.lastSection = added;
  }

  void Grow() {
    std::vector<std::int32_t> grown(slots.empty() ? 1024 : slots.size() * 2, -1);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t at = names[i].hash & mask;
      while (grown[at] >= 0) at = (at + 1) & mask;
      grown[at] = static_cast<std::int32_t>(i);
    }
    slots.swap(grown);
  }
};

// How a key line's path stands to a key's path.
enum class Relation {
  kNone,   // another key
  kSame,   // the key line names the key: a section of it
  kBelow,  // the key line names a key below it: the key exists
};

// The same, for texts that are not all ASCII: every key the line names (its
// whole path, and each start of it before a backslash) is compared whole.
Relation RelationIgnoringCase(std::string_view line, std::string_view path) {
  if (store::EqualIgnoringCase(line, path)) return Relation::kSame;
  for (std::size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', at + 1))
    if (store::EqualIgnoringCase(line.substr(0, at), path)) return Relation::kBelow;
  return Relation::kNone;
}

// Compares eight ASCII bytes at a time. Once both texts' first bytes up to
// the shorter one's length are ASCII and equal ignoring case, the line is
// the key, or a key below it when a backslash follows, or another key: case
// folding matches character for character, and any other character may fold
// into an ASCII one (or a text of another length), so any word holding one
// leaves the whole comparison to EqualIgnoringCase.
Relation RelationOf(std::string_view line, std::string_view path) {
  const std::size_t limit = std::min(line.size(), path.size());
  const char* const a = line.data();
  const char* const b = path.data();
  auto differ = [](std::uint64_t x, std::uint64_t y, bool& ascii) {
    ascii = ((x | y) & kHighBits) == 0;
    return ascii && UpperAscii(x) != UpperAscii(y);
  };
  bool ascii = true;
  std::size_t at = 0;
  for (; at + 8 <= limit; at += 8) {
    if (differ(LoadWord(a + at), LoadWord(b + at), ascii)) return Relation::kNone;
    if (!ascii) return RelationIgnoringCase(line, path);
  }
  if (at < limit) {
    // The last eight bytes (some compared already), or all of a short text.
    const bool whole = limit >= 8;
    const std::size_t from = whole ? limit - 8 : at;
    const std::uint64_t x = whole ? LoadWord(a + from) : LoadShort(a + from, limit - from);
    const std::uint64_t y = whole ? LoadWord(b + from) : LoadShort(b + from, limit - from);
    if (differ(x, y, ascii)) return Relation::kNone;
    if (!ascii) return RelationIgnoringCase(line, path);
  }
  if (line.size() == path.size()) return Relation::kSame;
  return line.size() > path.size() && line[path.size()] == '\\' ? Relation::kBelow
                                                                : Relation::kNone;
}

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

  // Every key line, in file order (files in name order): where its path is.
  struct KeyLine {
    std::uint32_t file;
    std::uint32_t offset;  // of the path in the file's text
    std::uint32_t length;
    RootId root;
  };
  std::vector<KeyLine> keyLines;

  // Whether the key `path` of `root` exists; hands each of its sections (file
  // and offset of its key path) to `onSection`, in file order. With `scan`
  // the key lines are compared one by one (data read for this one open);
  // else the index, built on first use, finds the key.
  template <typename OnSection>
  bool Lookup(RootId root, const std::vector<std::string_view>& parts, std::string_view path,
              bool scan, OnSection&& onSection) const {
    if (scan) {
      bool exists = false;
      for (const KeyLine& line : keyLines) {
        if (line.root != root) continue;
        const Relation relation =
            RelationOf(texts[line.file].substr(line.offset, line.length), path);
        if (relation == Relation::kNone) continue;
        exists = true;
        if (relation == Relation::kSame) onSection(line.file, line.offset);
      }
      return exists;
    }
    std::call_once(m_indexed, [this] { BuildIndex(); });
    std::string scratch;
    std::uint64_t hash = RootHash(root);
    for (const std::string_view& part : parts) hash = HashPart(hash, part, scratch);
    const std::int32_t found = m_index.Find(texts, root, path, hash);
    if (found < 0) return false;
    for (std::int32_t at = m_index.names[static_cast<std::size_t>(found)].firstSection; at >= 0;) {
      const KeyIndex::Section& section = m_index.sections[static_cast<std::size_t>(at)];
      onSection(section.file, section.offset);
      at = section.next;
    }
    return true;
  }

 private:
  void BuildIndex() const;

  // Built once, under m_indexed, by the first lookup that needs it.
  mutable std::once_flag m_indexed;
  mutable KeyIndex m_index;
};

// Adds every key line's key and every key above it to the index. Export
// files list keys in tree order, so a key line mostly repeats the start of
// the line before it: those parts were added then.
void FolderData::BuildIndex() const {
  KeyIndex index;
  RootId previousRoot = store::kClassesRoot;
  std::string_view previous;  // the previous key line's path
  // Where each part of the previous path ends, and the hash of the key up to
  // each part (the root's first).
  std::vector<std::size_t> ends;
  std::vector<std::uint64_t> hashes;
  std::string scratch;
  for (const KeyLine& line : keyLines) {
    const std::string_view path = texts[line.file].substr(line.offset, line.length);
    // How many parts of the previous key line's path this one repeats.
    std::size_t same = 0;
    std::size_t sameBytes = 0;
    if (line.root == previousRoot && !hashes.empty()) {
      const std::size_t limit = std::min(path.size(), previous.size());
      std::size_t at = 0;
      while (limit - at >= 8) {
        if (LoadWord(path.data() + at) != LoadWord(previous.data() + at)) break;
        at += 8;
      }
      while (at < limit && path[at] == previous[at]) ++at;
      for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t partEnd = ends[i];
        if (partEnd > at) break;
        if (partEnd < path.size() && path[partEnd] != '\\') break;
        same = i + 1;
        sameBytes = partEnd;
      }
    }
    previousRoot = line.root;
    previous = path;
    ends.resize(same);
    hashes.resize(same + 1);
    hashes[0] = RootHash(line.root);
    std::uint64_t hash = hashes[same];
    std::size_t start = same == 0 ? 0 : sameBytes + 1;
    while (start < path.size()) {
      const void* found = std::memchr(path.data() + start, '\\', path.size() - start);
      const std::size_t separator =
          found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - path.data())
                           : path.size();
      hash = HashPart(hash, path.substr(start, separator - start), scratch);
      ends.push_back(separator);
      hashes.push_back(hash);
      if (separator != path.size())
        index.Add(texts, line.root, line.file, line.offset, static_cast<std::uint32_t>(separator),
                  hash, false);
      start = separator + 1;
    }
    index.Add(texts, line.root, line.file, line.offset, line.length, hash, true);
  }
  // Kept only when whole: a failed build (out of memory) is tried again.
  m_index = std::move(index);
}

// An opened key: its values as they were when it was opened.
struct StoreKey {
  static constexpr std::uint32_t kMagic = 0x4B455952;  // "RYEK"
  std::uint32_t magic = kMagic;
  KeyEntry entry;
};

bool IsPredefined(RegistryHandle handle, RootId& root) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < 0x80000000u || value > 0x80000003u) return false;
  root = static_cast<RootId>(value - 0x80000000u);
  return true;
}

const char* RootText(RootId root) {
  switch (root) {
    case store::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case store::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case store::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case store::kUsers:
      return "HKEY_USERS";
  }
  return "";
}

// The folder that keeps `root`; empty when there is none (no home folder).
std::string FolderOf(RootId root) {
  const char* relocated = std::getenv(kRootVariable);
  const bool user = root == store::kCurrentUser;
  if (relocated != nullptr && *relocated != '\0')
    return std::string(relocated) + (user ? "/user" : "/machine");
  if (!user) return "/etc/tessaline";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tessaline";
  const char* home = std::getenv("HOME");
  std::string homeFolder;
  if (home != nullptr && *home != '\0') {
    homeFolder = home;
  } else {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
      homeFolder = found->pw_dir;
  }
  if (homeFolder.empty()) return std::string();
  return homeFolder + "/.config/tessaline";
}

// Narrow text of code page 0 to UTF-8, by way of UTF-16.
std::string NarrowToUtf8(const char* text) {
  const std::size_t length = std::strlen(text);
  bool ascii = true;
  for (std::size_t i = 0; i < length && ascii; ++i)
    ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) return std::string(text, length);
  WChar* begin = nullptr;
  WChar* end = nullptr;
  osdep::AnsiToWide(text, text + length, "", begin, end);
  std::unique_ptr<WChar[]> owned(begin);
  std::string out;
  for (const WChar* p = begin; p != end; ++p) {
    std::uint32_t unit = static_cast<std::uint16_t>(*p);
    if (unit >= 0xD800 && unit <= 0xDBFF && p + 1 != end &&
        static_cast<std::uint16_t>(p[1]) >= 0xDC00 && static_cast<std::uint16_t>(p[1]) <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint16_t>(p[1]) - 0xDC00);
      ++p;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = 0xFFFD;
    }
    AppendUtf8(out, unit);
  }
  return out;
}

// Splits a key path at its backslashes, ignoring one trailing backslash.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t separator = path.find('\\', start);
    if (separator == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, separator - start));
    start = separator + 1;
  }
}

// Notes where each key line of one file names its key; the index is left
// until a lookup needs it.
class KeyLineSink : public store::ParseSink {
 public:
  KeyLineSink(FolderData& data, std::size_t file)
      : m_data(data), m_file(static_cast<std::uint32_t>(file)) {}

  bool OnKey(RootId root, std::string_view path) override {
    const std::string_view text = m_data.texts[m_file];
    m_data.keyLines.push_back(
        FolderData::KeyLine{m_file, static_cast<std::uint32_t>(path.data() - text.data()),
                            static_cast<std::uint32_t>(path.size()), root});
    return false;  // values are read when their key is opened
  }

  void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}

 private:
  FolderData& m_data;
  std::uint32_t m_file;
};

// Gathers the values of one key's sections; a later value of a name wins.
class ValueSink : public store::ParseSink {
 public:
  explicit ValueSink(KeyEntry& entry) : m_entry(entry) {}

  bool OnKey(RootId, std::string_view) override { return true; }

  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    const auto placed = m_entry.byName.emplace(store::FoldCaseKey(name), m_entry.values.size());
    if (placed.second) {
      m_entry.values.push_back(Value{std::string(name), type, data});
    } else {
      Value& value = m_entry.values[placed.first->second];
      value.name.assign(name.data(), name.size());
      value.type = type;
      value.data = data;
    }
  }

 private:
  KeyEntry& m_entry;
};

// Reads a whole file; 0, else the Windows error for it.
std::int32_t ReadWholeFile(const std::string& path, std::unique_ptr<unsigned char[]>& bytes,
                           std::size_t& size) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor == -1) return kErrorAccessDenied;
  struct stat status;
  std::int32_t result = kErrorSuccess;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    result = kErrorAccessDenied;
  } else if (static_cast<std::uint64_t>(status.st_size) > store::kMaxFileSize) {
    result = kErrorBadDatabase;
  } else {
    const auto capacity = static_cast<std::size_t>(status.st_size);
    bytes.reset(new unsigned char[capacity + 1]);
    size = 0;
    while (size < capacity) {
      const ssize_t got = ::read(descriptor, bytes.get() + size, capacity - size);
      if (got == 0) break;  // the file shrank meanwhile
      if (got < 0) {
        if (errno == EINTR) continue;
        result = kErrorAccessDenied;
        break;
      }
      size += static_cast<std::size_t>(got);
    }
  }
  ::close(descriptor);
  return result;
}

bool IsStoreFileName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (name[0] == '.' || length < 5) return false;
  const char* suffix = name + length - 4;
  return suffix[0] == '.' && (suffix[1] | 0x20) == 'r' && (suffix[2] | 0x20) == 'e' &&
         (suffix[3] | 0x20) == 'g';
}

// The stamps of the store files of `folder`, in name order; 0, or 5 when the
// folder or one of its files cannot be examined. A missing folder holds none.
std::int32_t ListFolder(const std::string& folder, std::vector<FileStamp>& stamps) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr)
    return (errno == ENOENT || errno == ENOTDIR) ? kErrorSuccess : kErrorAccessDenied;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory))
    if (IsStoreFileName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    struct stat status;
    if (::stat((folder + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
      return kErrorAccessDenied;
    stamps.push_back(FileStamp{std::move(name), status.st_dev, status.st_ino, status.st_size,
                               status.st_mtim, status.st_ctim});
  }
  return kErrorSuccess;
}

// Reads and parses every file of a folder.
std::int32_t ReadFolder(const std::string& folder, RootId root, FolderData& data) {
  const unsigned allowed = root == store::kCurrentUser ? store::kUserRoots : store::kMachineRoots;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t settled = now.tv_sec - kSettleSeconds;
  data.trusted = true;
  for (const FileStamp& stamp : data.stamps) {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    if (const std::int32_t read = ReadWholeFile(folder + "/" + stamp.name, bytes, size))
      return read;
    // The sink reads the file's text while the parser runs: the parser
    // points texts.back() at it before the first key line.
    data.bytes.push_back(std::move(bytes));
    data.transcoded.emplace_back();
    data.texts.emplace_back();
    KeyLineSink sink(data, data.texts.size() - 1);
    if (!store::ParseRegistryFileInPlace(data.bytes.back().get(), size, allowed, sink, nullptr,
                                         data.transcoded.back(), data.texts.back()))
      return kErrorBadDatabase;
    if (stamp.modified.tv_sec >= settled || stamp.changed.tv_sec >= settled) data.trusted = false;
  }
  return kErrorSuccess;
}

// The parsed folders of recent opens, newest first. Opening a key lists its
// folder and compares the files' stamps; only a change reads the files again.
std::mutex g_cacheMutex;
std::vector<std::pair<std::string, std::shared_ptr<const FolderData>>> g_cache;
constexpr std::size_t kCachedFolders = 4;

std::shared_ptr<const FolderData> CachedFolder(const std::string& folder,
                                               const std::vector<FileStamp>& stamps) {
  std::lock_guard<std::mutex> hold(g_cacheMutex);
  for (std::size_t i = 0; i < g_cache.size(); ++i) {
    if (g_cache[i].first != folder) continue;
    if (!g_cache[i].second->trusted || g_cache[i].second->stamps != stamps) return nullptr;
    std::rotate(g_cache.begin(), g_cache.begin() + static_cast<std::ptrdiff_t>(i),
                g_cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return g_cache.front().second;
  }
  return nullptr;
}

void KeepFolder(const std::string& folder, std::shared_ptr<const FolderData> data) {
  std::lock_guard<std::mutex> hold(g_cacheMutex);
  for (std::size_t i = 0; i < g_cache.size(); ++i) {
    if (g_cache[i].first == folder) {
      g_cache.erase(g_cache.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (g_cache.size() == kCachedFolders) g_cache.pop_back();
  g_cache.insert(g_cache.begin(), std::make_pair(folder, std::move(data)));
}

// Finds the key `parts` of `root`: whether it exists, and the data it reads from.
std::int32_t LoadKey(RootId root, const std::vector<std::string_view>& parts, bool& exists,
                     StoreKey& key) {
  exists = parts.empty();
  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorSuccess;
  std::vector<FileStamp> stamps;
  if (const std::int32_t listed = ListFolder(folder, stamps)) return listed;
  std::shared_ptr<const FolderData> data = CachedFolder(folder, stamps);
  // Data read for this open is searched once, line by line; data kept from
  // an earlier read is searched through its index.
  const bool fresh = data == nullptr;
  if (fresh) {
    auto read = std::make_shared<FolderData>();
    read->stamps = std::move(stamps);
    if (const std::int32_t failed = ReadFolder(folder, root, *read)) return failed;
    data = read;
    KeepFolder(folder, data);
  }
  std::string path;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) path += '\\';
    path.append(parts[i].data(), parts[i].size());
  }
  ValueSink sink(key.entry);
  bool parsed = true;
  if (data->Lookup(root, parts, path, fresh, [&](std::uint32_t file, std::uint32_t offset) {
        if (parsed) parsed = store::ParseRegistrySection(data->texts[file], offset, sink);
      }))
    exists = true;
  return parsed ? kErrorSuccess : kErrorBadDatabase;
}

std::int32_t ErrorOfErrno(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? kErrorAccessDenied
                                                               : kErrorRegistryIoFailed;
}

// Creates `folder` and its missing parents.
std::int32_t MakeFolders(const std::string& folder) {
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (end != folder.size() && folder[end] != '/') continue;
    const std::string prefix = folder.substr(0, end);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return ErrorOfErrno(errno);
  }
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return kErrorRegistryIoFailed;
  return kErrorSuccess;
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Turns the bytes of a store file into its UTF-8 text without byte-order mark.
std::string FileText(const unsigned char* bytes, std::size_t size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::string text;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
      std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
        const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
      AppendUtf8(text, unit);
    }
    return text;
  }
  std::size_t skip =
      (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
  return std::string(reinterpret_cast<const char*>(bytes) + skip, size - skip);
}

// Appends the key line of `path` to the folder's created-keys file: the whole
// new file goes to a temporary file first and is then renamed into place, so
// a reader sees either the old file or the new one.
std::int32_t PersistKey(RootId root, const std::string& path) {
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return kErrorInvalidParameter;
  const std::vector<std::string_view> parts = SplitPath(path);
  for (const std::string_view& part : parts)
    if (part.empty()) return kErrorInvalidParameter;

  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorFileNotFound;
  if (const std::int32_t made = MakeFolders(folder)) return made;

  const std::string target = folder + "/" + kCreatedKeysFile;
  std::string text;
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  struct stat status;
  if (::stat(target.c_str(), &status) == 0) {
    if (const std::int32_t read = ReadWholeFile(target, bytes, size)) return read;
    text = FileText(bytes.get(), size);
  } else {
    text = "Windows Registry Editor Version 5.00\r\n";
  }
  if (text.empty() || text.back() != '\n') text += "\r\n";
  text += "\r\n[";
  text += RootText(root);
  for (const std::string_view& part : parts) {
    text += '\\';
    text.append(part.data(), part.size());
  }
  text += "]\r\n";

  // Never write a file the store would refuse (the old one may have changed
  // since it was checked).
  class Nothing : public store::ParseSink {
    bool OnKey(RootId, std::string_view) override { return false; }
    void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
  } nothing;
  const unsigned allowed = root == store::kCurrentUser ? store::kUserRoots : store::kMachineRoots;
  if (!store::ParseRegistryFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                allowed, nothing, nullptr))
    return kErrorBadDatabase;

  std::string temporary = folder + "/." + kCreatedKeysFile + ".XXXXXX";
  const int descriptor = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (descriptor == -1) return ErrorOfErrno(errno);
  const bool written =
      WriteAll(descriptor, text) && ::fchmod(descriptor, 0644) == 0 && ::fsync(descriptor) == 0;
  const int writeError = errno;
  ::close(descriptor);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return ErrorOfErrno(error);
  }
  return kErrorSuccess;
}

std::int32_t OpenOrCreate(RegistryHandle root, const char* path, std::uint32_t access,
                          RegistryHandle* result, bool create) noexcept {
  if (result == nullptr || path == nullptr) return kErrorInvalidParameter;
  *result = nullptr;
  RootId rootId;
  if (!IsPredefined(root, rootId)) return kErrorInvalidHandle;
  try {
    const std::string utf8 = NarrowToUtf8(path);
    const std::vector<std::string_view> parts = SplitPath(utf8);
    auto key = std::make_unique<StoreKey>();
    bool exists = false;
    if (const std::int32_t loaded = LoadKey(rootId, parts, exists, *key)) return loaded;
    if (!exists) {
      if (!create) return kErrorFileNotFound;
      if (const std::int32_t persisted = PersistKey(rootId, utf8)) return persisted;
    }
    if ((access & (kKeySetValue | kKeyCreateSubKey)) != 0 &&
        ::access(FolderOf(rootId).c_str(), W_OK) != 0)
      return kErrorAccessDenied;
    *result = key.release();
    return kErrorSuccess;
  } catch (const std::bad_alloc&) {
    return 14;  // ERROR_OUTOFMEMORY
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

std::int32_t RegistryQueryValue(RegistryHandle handle, const char* name, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* size) noexcept {
  StoreKey* key = KeyOf(handle);
  if (key == nullptr) return kErrorInvalidHandle;
  if (size == nullptr && data != nullptr) return kErrorInvalidParameter;
  try {
    const auto index =
        key->entry.byName.find(store::FoldCaseKey(NarrowToUtf8(name != nullptr ? name : "")));
    if (index == key->entry.byName.end()) return kErrorFileNotFound;
    const Value* found = &key->entry.values[index->second];

    // Texts are handed out as narrow text of code page 0.
    std::unique_ptr<char[]> narrow;
    const unsigned char* bytes = found->data.data();
    std::size_t count = found->data.size();
    if (found->type == 1 || found->type == 2 || found->type == 7) {
      const std::size_t units = count / 2;
      std::vector<WChar> wide(units);
      for (std::size_t i = 0; i < units; ++i)
        wide[i] = static_cast<WChar>(found->data[2 * i] | (found->data[2 * i + 1] << 8));
      char* begin = nullptr;
      char* end = nullptr;
      osdep::WideToAnsi(wide.data(), wide.data() + units, "", begin, end);
      narrow.reset(begin);
      bytes = reinterpret_cast<const unsigned char*>(begin);
      count = static_cast<std::size_t>(end - begin);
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
    return 14;  // ERROR_OUTOFMEMORY
  } catch (...) {
    return kErrorInvalidParameter;
  }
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

OSVersion GetOSVersion() noexcept {
  // Stands for the Unicode platform family of a later version than 5.0.
  return OSVersion{2, 10, 0};
}

}  // namespace tl::kestrel::platform
