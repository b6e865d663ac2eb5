// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the settings store's folders listed,
// read and parsed, and kept while their files are unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osdep/platform/registry.h"
#include "osdep/posix/RegistryFolder.h"

namespace tl::kestrel::platform::store {
namespace {

// Files changed this recently may change again without a new file time.
constexpr time_t kSettleSeconds = 2;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsStoreFileName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (name[0] == '.' || length < 5) return false;
  const char* suffix = name + length - 4;
  return suffix[0] == '.' && (suffix[1] | 0x20) == 'r' && (suffix[2] | 0x20) == 'e' &&
         (suffix[3] | 0x20) == 'g';
}

// The stamp of the store file `name` as `status` shows it.
FileStamp FileStampOf(std::string name, const struct stat& status) {
  return FileStamp{std::move(name), status.st_dev,  status.st_ino,
                   status.st_size,  status.st_mtim, status.st_ctim};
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
    stamps.push_back(FileStampOf(std::move(name), status));
  }
  return kErrorSuccess;
}

constexpr char kCodePageKey[] = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";

// The ANSI code page a value of the code-page key names; 0 for none.
std::uint32_t CodePageOf(std::uint32_t type, const std::vector<unsigned char>& data) {
  if (type != 1 && type != 2) return 0;
  std::uint32_t number = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const unsigned unit = data[i] | (data[i + 1] << 8);
    if (unit == 0) break;
    if (unit < '0' || unit > '9' || ++digits > 5) return 0;
    number = number * 10 + (unit - '0');
  }
  return digits != 0 && IsAnsiCodePage(number) ? number : 0;
}

// Notes where each key line of one file names its key (the index is left
// until a lookup needs it) and, in the machine folder, follows the ANSI code
// page that the files set.
class KeyLineSink : public ParseSink {
 public:
  KeyLineSink(const std::string_view& text, std::uint32_t file, std::vector<KeyLine>& lines,
              std::uint32_t* codePage)
      : m_text(text), m_file(file), m_lines(lines), m_codePage(codePage) {}

  bool OnKey(RootId root, std::string_view path) override {
    Note(root, path, false);
    // Values are read when their key is opened, but for the code page's. A
    // name shorter in bytes cannot fold into its key: folding keeps the
    // number of characters, and the key's are all ASCII.
    m_inCodePage = m_codePage != nullptr && root == kLocalMachine &&
                   path.size() >= sizeof kCodePageKey - 1 && EqualIgnoringCase(path, kCodePageKey);
    return m_inCodePage;
  }

  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    if (m_inCodePage && EqualIgnoringCase(name, "ACP")) *m_codePage = CodePageOf(type, data);
  }

  void OnDeleteKey(RootId root, std::string_view path) override {
    Note(root, path, true);
    m_inCodePage = false;
    // Deleting the code-page key or a key above it.
    const std::string_view key(kCodePageKey);
    if (m_codePage != nullptr && root == kLocalMachine && path.size() <= key.size() &&
        EqualIgnoringCase(path, key.substr(0, path.size())) &&
        (path.size() == key.size() || key[path.size()] == '\\'))
      *m_codePage = 0;
  }

  void OnDeleteValue(std::string_view name) override {
    if (m_inCodePage && EqualIgnoringCase(name, "ACP")) *m_codePage = 0;
  }

 private:
  // The line is written field by field where it stays: built aside and
  // copied, its last bytes were stored apart and loaded as one word, which
  // stalls the load.
  void Note(RootId root, std::string_view path, bool deletes) {
    KeyLine& line = m_lines.emplace_back();
    line.file = m_file;
    line.offset = Offset(path);
    line.length = static_cast<std::uint32_t>(path.size());
    line.root = root;
    line.deletes = deletes;
  }

  std::uint32_t Offset(std::string_view path) const {
    return static_cast<std::uint32_t>(path.data() - m_text.data());
  }

  const std::string_view& m_text;  // set by the parser before the first key
  std::uint32_t m_file;
  std::vector<KeyLine>& m_lines;
  std::uint32_t* m_codePage;
  bool m_inCodePage = false;
};

// The ANSI code page that the machine folder sets, for the user's folder.
std::uint32_t MachineCodePage() {
  std::shared_ptr<const FolderData> machine;
  bool fresh = false;
  if (CurrentFolder(kLocalMachine, machine, fresh) != kErrorSuccess || machine == nullptr)
    return kDefaultAnsiCodePage;
  return machine->ansiCodePage;
}

// Reads and parses every file of a folder: first the files in UTF-8 or
// UTF-16 (which also tell the machine folder's ANSI code page), then the
// others in that code page.
std::int32_t ReadFolder(const std::string& folder, RootId root, FolderData& data) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t settled = now.tv_sec - kSettleSeconds;
  const std::size_t count = data.stamps.size();
  data.trusted = true;
  data.bytes.resize(count);
  data.transcoded.resize(count);
  data.texts.resize(count);
  data.ansi.assign(count, false);
  std::vector<std::size_t> sizes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const FileStamp& stamp = data.stamps[i];
    if (const std::int32_t read = ReadWholeFile(folder + "/" + stamp.name, data.bytes[i], sizes[i]))
      return read;
    if (stamp.modified.tv_sec >= settled || stamp.changed.tv_sec >= settled) data.trusted = false;
  }
  // Room for a key line every 128 bytes, more than a file mostly holds, so
  // that the lines are rarely moved while they grow; the room goes once
  // they are joined below.
  std::vector<std::vector<KeyLine>> lines(count);
  for (std::size_t i = 0; i < count; ++i) lines[i].reserve(sizes[i] / 128);
  std::uint32_t codePage = 0;
  const bool machine = root != kCurrentUser;
  for (std::size_t i = 0; i < count; ++i) {
    // The sink reads the file's text while the parser runs: the parser
    // points texts[i] at it before the first key line.
    KeyLineSink sink(data.texts[i], static_cast<std::uint32_t>(i), lines[i],
                     machine ? &codePage : nullptr);
    bool ansi = false;
    if (!ParseRegistryFileInPlace(data.bytes[i].get(), sizes[i], AllowedRoots(root), sink, nullptr,
                                  data.transcoded[i], data.texts[i], 0, &ansi)) {
      if (!ansi) return kErrorBadDatabase;
      data.ansi[i] = true;  // read below, once the code page is known
      data.hasAnsi = true;
    }
  }
  data.ansiCodePage = machine ? (codePage != 0 ? codePage : kDefaultAnsiCodePage)
                              : (data.hasAnsi ? MachineCodePage() : kDefaultAnsiCodePage);
  for (std::size_t i = 0; i < count; ++i) {
    if (!data.ansi[i]) continue;
    KeyLineSink sink(data.texts[i], static_cast<std::uint32_t>(i), lines[i], nullptr);
    if (!ParseRegistryFileInPlace(data.bytes[i].get(), sizes[i], AllowedRoots(root), sink, nullptr,
                                  data.transcoded[i], data.texts[i], data.ansiCodePage))
      return kErrorBadDatabase;
  }
  std::size_t keyLines = 0;
  for (const std::vector<KeyLine>& file : lines) keyLines += file.size();
  data.keyLines.reserve(keyLines);
  for (const std::vector<KeyLine>& file : lines)
    data.keyLines.insert(data.keyLines.end(), file.begin(), file.end());
  return kErrorSuccess;
}

// What identifies one state of a folder's list of names: any name added,
// removed or renamed changes its modification and change times.
struct FolderStamp {
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;

  bool operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
  }
};

FolderStamp FolderStampOf(const struct stat& status) {
  return FolderStamp{status.st_dev, status.st_ino, status.st_mtim, status.st_ctim};
}

bool SameFile(const FileStamp& stamp, const struct stat& status) {
  return S_ISREG(status.st_mode) && stamp.device == status.st_dev && stamp.inode == status.st_ino &&
         stamp.size == status.st_size && SameTime(stamp.modified, status.st_mtim) &&
         SameTime(stamp.changed, status.st_ctim);
}

// One folder as last listed: its stamp, taken just before the listing,
// whether its times were settled then, and its data.
struct KeptFolder {
  std::string folder;
  FolderStamp stamp;
  bool settled;
  std::shared_ptr<const FolderData> data;
};

// The parsed folders of recent opens, newest first.
std::mutex g_cacheMutex;
std::vector<KeptFolder> g_cache;
constexpr std::size_t kCachedFolders = 4;

// The kept entry of `folder`, moved to the front; null when there is none.
// Called with g_cacheMutex held.
KeptFolder* FindKept(std::string_view folder) {
  for (std::size_t i = 0; i < g_cache.size(); ++i) {
    if (g_cache[i].folder != folder) continue;
    std::rotate(g_cache.begin(), g_cache.begin() + static_cast<std::ptrdiff_t>(i),
                g_cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return &g_cache.front();
  }
  return nullptr;
}

// The kept data of the folder `path` (of `length` bytes, in a buffer of
// `room`) when it holds the same names as at its last listing, as its stamp
// `stamp` shows, and each of its store files the same stamp: one stat per
// file and nothing allocated. Null otherwise, or when that listing or read
// came too soon after a change for the times to tell. When the names are
// those of a listing whose times told (but a file changed since, or its
// read came too soon), `listed` is set to true and `stamps` to the files'
// stamps now, as a new listing would give them.
std::shared_ptr<const FolderData> UnchangedFolder(char* path, std::size_t length, std::size_t room,
                                                  const FolderStamp& stamp,
                                                  std::vector<FileStamp>& stamps, bool& listed) {
  listed = false;
  std::shared_ptr<const FolderData> data;
  {
    std::lock_guard<std::mutex> hold(g_cacheMutex);
    const KeptFolder* kept = FindKept(std::string_view(path, length));
    if (kept == nullptr || !kept->settled || !(kept->stamp == stamp)) return nullptr;
    data = kept->data;
  }
  // While `same`, the data holds: each file so far has its stamp.
  bool same = data->trusted;
  const std::vector<FileStamp>& files = data->stamps;
  path[length] = '/';
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileStamp& file = files[i];
    struct stat status;
    if (length + 1 + file.name.size() >= room) {
      path[length] = '\0';
      return nullptr;
    }
    std::memcpy(path + length + 1, file.name.c_str(), file.name.size() + 1);
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
      // Left to a listing, which tells why.
      path[length] = '\0';
      stamps.clear();
      return nullptr;
    }
    if (same && SameFile(file, status)) continue;
    if (same) {
      same = false;
      stamps.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i));
    }
    stamps.push_back(FileStampOf(file.name, status));
  }
  path[length] = '\0';
  if (same) return data;
  listed = true;
  return nullptr;
}

// The kept data of `folder` when its files' stamps are `stamps`.
std::shared_ptr<const FolderData> SameFolder(const std::string& folder,
                                             const std::vector<FileStamp>& stamps) {
  std::lock_guard<std::mutex> hold(g_cacheMutex);
  const KeptFolder* kept = FindKept(folder);
  if (kept == nullptr || !kept->data->trusted || kept->data->stamps != stamps) return nullptr;
  return kept->data;
}

void KeepFolder(const std::string& folder, const FolderStamp& stamp, bool settled,
                std::shared_ptr<const FolderData> data) {
  std::lock_guard<std::mutex> hold(g_cacheMutex);
  KeptFolder* kept = FindKept(folder);
  if (kept == nullptr) {
    if (g_cache.size() == kCachedFolders) g_cache.pop_back();
    g_cache.insert(g_cache.begin(), KeptFolder{folder, stamp, settled, nullptr});
    kept = &g_cache.front();
  }
  kept->stamp = stamp;
  kept->settled = settled;
  kept->data = std::move(data);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return name == other.name && device == other.device && inode == other.inode &&
         size == other.size && SameTime(modified, other.modified) &&
         SameTime(changed, other.changed);
}

std::int32_t ReadWholeFile(const std::string& path, std::unique_ptr<unsigned char[]>& bytes,
                           std::size_t& size) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor == -1) return kErrorAccessDenied;
  struct stat status;
  std::int32_t result = kErrorSuccess;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    result = kErrorAccessDenied;
  } else if (static_cast<std::uint64_t>(status.st_size) > kMaxFileSize) {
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

std::int32_t CurrentFolder(RootId root, std::shared_ptr<const FolderData>& data, bool& fresh) {
  data = nullptr;
  fresh = false;
  // The folder's path, and room for a file's name after it.
  char path[PATH_MAX];
  const std::size_t length = FolderOf(root, path, sizeof path);
  if (length == 0) return kErrorSuccess;
  if (length >= sizeof path) return kErrorAccessDenied;  // too long to be opened
  // A missing folder costs this one call, and holds no keys.
  struct stat status;
  if (::stat(path, &status) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? kErrorSuccess : kErrorAccessDenied;
  if (!S_ISDIR(status.st_mode)) return kErrorSuccess;
  const FolderStamp stamp = FolderStampOf(status);
  std::vector<FileStamp> stamps;
  bool listed = false;
  data = UnchangedFolder(path, length, sizeof path, stamp, stamps, listed);
  // The user's files read in the ANSI code page follow the machine folder's.
  const auto followsMachine = [&] {
    return !data->hasAnsi || root != kCurrentUser || data->ansiCodePage == MachineCodePage();
  };
  if (data != nullptr && followsMachine()) return kErrorSuccess;

  // Listed again; the data is read again only when a file's stamp changed.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const bool settled = stamp.modified.tv_sec < now.tv_sec - kSettleSeconds &&
                       stamp.changed.tv_sec < now.tv_sec - kSettleSeconds;
  const std::string folder(path, length);
  // The names are those of the last listing when its stamp says so: the
  // files' stamps just taken stand for a new listing.
  if (!listed) {
    stamps.clear();
    if (const std::int32_t failed = ListFolder(folder, stamps)) return failed;
  }
  data = SameFolder(folder, stamps);
  if (data != nullptr && !followsMachine()) data = nullptr;
  if (data != nullptr) {
    KeepFolder(folder, stamp, settled, data);
    return kErrorSuccess;
  }
  auto read = std::make_shared<FolderData>();
  read->stamps = std::move(stamps);
  if (const std::int32_t failed = ReadFolder(folder, root, *read)) return failed;
  KeepFolder(folder, stamp, settled, read);
  data = std::move(read);
  fresh = true;
  return kErrorSuccess;
}

}  // namespace tl::kestrel::platform::store
