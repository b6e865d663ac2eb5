// Linux and other POSIX systems only: the settings store's folders listed,
// read and parsed, and kept while their files are unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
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

// Notes where each key line of one file names its key; the index is left
// until a lookup needs it.
class KeyLineSink : public ParseSink {
 public:
  KeyLineSink(FolderData& data, std::size_t file)
      : m_data(data), m_file(static_cast<std::uint32_t>(file)) {}

  bool OnKey(RootId root, std::string_view path) override {
    const std::string_view text = m_data.texts[m_file];
    m_data.keyLines.push_back(KeyLine{m_file, static_cast<std::uint32_t>(path.data() - text.data()),
                                      static_cast<std::uint32_t>(path.size()), root});
    return false;  // values are read when their key is opened
  }

  void OnDeleteKey(RootId root, std::string_view path) override {
    const std::string_view text = m_data.texts[m_file];
    m_data.keyLines.push_back(KeyLine{m_file, static_cast<std::uint32_t>(path.data() - text.data()),
                                      static_cast<std::uint32_t>(path.size()), root, true});
  }

  void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}

 private:
  FolderData& m_data;
  std::uint32_t m_file;
};

// Reads and parses every file of a folder.
std::int32_t ReadFolder(const std::string& folder, RootId root, FolderData& data) {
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
    if (!ParseRegistryFileInPlace(data.bytes.back().get(), size, AllowedRoots(root), sink, nullptr,
                                  data.transcoded.back(), data.texts.back()))
      return kErrorBadDatabase;
    if (stamp.modified.tv_sec >= settled || stamp.changed.tv_sec >= settled) data.trusted = false;
  }
  return kErrorSuccess;
}

// The parsed folders of recent opens, newest first.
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
  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorSuccess;
  std::vector<FileStamp> stamps;
  if (const std::int32_t listed = ListFolder(folder, stamps)) return listed;
  data = CachedFolder(folder, stamps);
  if (data != nullptr) return kErrorSuccess;
  auto read = std::make_shared<FolderData>();
  read->stamps = std::move(stamps);
  if (const std::int32_t failed = ReadFolder(folder, root, *read)) return failed;
  KeepFolder(folder, read);
  data = std::move(read);
  fresh = true;
  return kErrorSuccess;
}

}  // namespace tl::kestrel::platform::store
