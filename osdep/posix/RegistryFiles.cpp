// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the settings store's folders listed,
// read and parsed, and kept while their files are unchanged.
//
// A change is seen by the folder's watch (FolderStamp), else by comparing
// every file's stamp with the last read's. Speed: a changed folder is parsed
// once, its files kept and every value; keys are found by hashes of their
// names' parts, which point into those files (no copies). An open then costs
// the watch's read and a lookup per part (bench/osdep/RegKeyBench.cpp).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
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

std::atomic<long> g_clockShift{0};  // seconds, moved by tests only

time_t Now() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec + g_clockShift.load(std::memory_order_relaxed);
}

// The stamps of the store files of `folder`, in name order; 0, or 5 when the
// folder or one of its files cannot be examined. A missing folder holds none
// (`exists` false).
std::int32_t ListFolder(const std::string& folder, std::vector<FileStamp>& stamps, bool& exists) {
  DIR* directory = ::opendir(folder.c_str());
  exists = directory != nullptr;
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

// The part of `path` at `start`, which moves to the next part (past the end).
std::string_view PartAt(std::string_view path, std::size_t& start) {
  const std::size_t end = std::min(path.find('\\', start), path.size());
  const std::string_view part = path.substr(start, end - start);
  start = end + 1;
  return part;
}

// Applies one file to the folder's keys and values, in the file's order.
class FolderSink : public ParseSink {
 public:
  explicit FolderSink(FolderData& data) : m_data(data) {}

  bool OnKey(RootId root, std::string_view path) override {
    m_key = root;
    for (std::size_t start = 0; !path.empty() && start <= path.size();) {
      const auto placed =
          m_data.keys.try_emplace(KeyEntry{m_key, PartAt(path, start)},
                                  static_cast<std::uint32_t>(m_data.lastValue.size()));
      if (placed.second) m_data.lastValue.push_back(FolderData::Value::kNone);
      m_key = placed.first->second;
    }
    return true;
  }

  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    Add(name, type, data.data(), data.size());
  }

  void OnDeleteKey(RootId root, std::string_view path) override {
    // The key above it, then its own entry.
    const std::size_t last = path.rfind('\\');
    std::uint32_t above = root;
    if (last == std::string_view::npos || m_data.FindKey(root, path.substr(0, last), above))
      m_data.keys.erase(KeyEntry{above, path.substr(last + 1)});
  }

  void OnDeleteValue(std::string_view name) override {
    Add(name, FolderData::Value::kDeleted, nullptr, 0);
  }

 private:
  void Add(std::string_view name, std::uint32_t type, const unsigned char* data, std::size_t size) {
    std::vector<unsigned char>& bytes = m_data.bytes;
    const std::size_t at = bytes.size();
    const auto* text = reinterpret_cast<const unsigned char*>(name.data());
    bytes.insert(bytes.end(), text, text + name.size());  // same types: one copy
    bytes.insert(bytes.end(), data, data + size);
    std::size_t& last = m_data.lastValue[m_key];
    m_data.values.push_back(FolderData::Value{type, at, name.size(), at + name.size(), size, last});
    last = m_data.values.size() - 1;
  }

  FolderData& m_data;
  std::uint32_t m_key = 0;
};

// The ANSI code page that the data's code-page key names, else Windows-1252.
std::uint32_t CodePageOf(const FolderData& data) {
  std::uint32_t key;
  const FolderData::Value* value =
      data.FindKey(kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", key)
          ? data.FindValue(key, "ACP")
          : nullptr;
  if (value == nullptr || (value->type != 1 && value->type != 2)) return kDefaultAnsiCodePage;
  const unsigned char* text = data.bytes.data() + value->data;
  std::uint32_t number = 0;
  std::size_t digits = 0;
  for (std::size_t i = 0; i + 1 < value->dataSize; i += 2) {
    const unsigned unit = text[i] | (text[i + 1] << 8);
    if (unit == 0) break;
    if (unit < '0' || unit > '9' || ++digits > 5) return kDefaultAnsiCodePage;
    number = number * 10 + (unit - '0');
  }
  return digits != 0 && IsAnsiCodePage(number) ? number : kDefaultAnsiCodePage;
}

// The ANSI code page that the machine folder sets, for the user's folder.
std::uint32_t MachineCodePage() {
  std::shared_ptr<const FolderData> machine;
  if (CurrentFolder(kLocalMachine, machine) != kErrorSuccess || machine == nullptr)
    return kDefaultAnsiCodePage;
  return machine->ansiCodePage;
}

// Applies the files (all, or those not read in the ANSI code page) to
// `data`; false for a malformed one.
bool Apply(FolderData& data, const std::vector<StoreFile>& files, RootId root, bool all) {
  FolderSink sink(data);
  for (const StoreFile& file : files)
    if ((all || !file.ansi) && !ParseRegistryText(file.text, file.ansi, data.ansiCodePage,
                                                  AllowedRoots(root), sink, nullptr))
      return false;
  return true;
}

// Reads and parses every file of a folder into `data.files` and the rest.
// The files in the ANSI code page are decoded once that code page is known:
// the machine folder's Unicode files set it.
std::int32_t ReadFolder(const std::string& folder, RootId root, FolderData& data) {
  const time_t settle = Now() - kSettleSeconds;
  data.settled = true;
  std::vector<StoreFile>& files = data.files;
  files.resize(data.stamps.size());  // never moved again: the texts stay where they are
  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {  // all read first: 5 before 1009
    const FileStamp& stamp = data.stamps[i];
    if (ReadStoreFile((folder + "/" + stamp.name).c_str(), files[i].bytes) != 0)
      return kErrorAccessDenied;
    if (stamp.modified.tv_sec >= settle || stamp.changed.tv_sec >= settle) data.settled = false;
    total += files[i].bytes.size();
  }
  for (StoreFile& file : files)
    if (DecodeStoreFile(file.bytes.data(), file.bytes.size(), 0, file.storage, file.text,
                        file.ansi) != nullptr) {
      if (!file.ansi) return kErrorBadDatabase;
      data.hasAnsi = true;
    }
  // Room for a key every 100 bytes and a value every 50, about what files hold.
  data.keys.reserve(total / 100);
  data.lastValue.reserve(total / 100);
  data.values.reserve(total / 50);
  data.bytes.reserve(total / 2);
  const bool machine = root != kCurrentUser;
  if (data.hasAnsi) {
    if (machine) {
      FolderData unicode;
      if (!Apply(unicode, files, root, false)) return kErrorBadDatabase;
      data.ansiCodePage = CodePageOf(unicode);
    } else {
      data.ansiCodePage = MachineCodePage();
    }
    for (StoreFile& file : files)
      if (file.ansi)
        DecodeStoreFile(file.bytes.data(), file.bytes.size(), data.ansiCodePage, file.storage,
                        file.text, file.ansi);
  }
  if (!Apply(data, files, root, true)) return kErrorBadDatabase;
  if (machine && !data.hasAnsi) data.ansiCodePage = CodePageOf(data);
  return kErrorSuccess;
}

// The last data of each folder (the machine's and the user's) and its path.
struct KeptFolder {
  std::string folder;
  std::shared_ptr<const FolderData> data;
};
std::mutex g_keptMutex;
KeptFolder g_kept[2];

}  // namespace

bool FolderData::FindKey(RootId root, std::string_view path, std::uint32_t& key) const {
  key = root;
  for (std::size_t start = 0; !path.empty() && start <= path.size();) {
    const auto found = keys.find(KeyEntry{key, PartAt(path, start)});
    if (found == keys.end()) return false;
    key = found->second;
  }
  return true;
}

const FolderData::Value* FolderData::FindValue(std::uint32_t key, std::string_view name) const {
  for (std::size_t at = lastValue[key]; at != Value::kNone; at = values[at].before) {
    const Value& line = values[at];
    const std::string_view lineName(reinterpret_cast<const char*>(bytes.data()) + line.name,
                                    line.nameSize);
    if (EqualIgnoringCase(lineName, name)) return line.type != Value::kDeleted ? &line : nullptr;
  }
  return nullptr;
}

std::int32_t CurrentFolder(RootId root, std::shared_ptr<const FolderData>& data) {
  data = nullptr;
  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorSuccess;
  KeptFolder& kept = g_kept[root == kCurrentUser ? 1 : 0];
  // No event since the kept data was listed: it holds, unlisted.
  const std::uint64_t watched = FolderStamp(root);
  {
    std::lock_guard<std::mutex> hold(g_keptMutex);
    if (watched != 0 && kept.folder == folder && kept.data != nullptr &&
        kept.data->watched == watched)
      data = kept.data;
  }
  std::vector<FileStamp> stamps;
  if (data == nullptr) {
    bool exists = false;
    if (const std::int32_t failed = ListFolder(folder, stamps, exists)) return failed;
    if (!exists) return kErrorSuccess;
    std::lock_guard<std::mutex> hold(g_keptMutex);
    if (kept.folder == folder && kept.data != nullptr && kept.data->settled &&
        kept.data->stamps == stamps)
      data = kept.data;
  }
  // The user's files read in the ANSI code page follow the machine folder's.
  if (data != nullptr &&
      (!data->hasAnsi || root != kCurrentUser || data->ansiCodePage == MachineCodePage()))
    return kErrorSuccess;
  auto read = std::make_shared<FolderData>();
  if (stamps.empty() && data != nullptr) stamps = data->stamps;  // kept, but the code page moved
  read->stamps = std::move(stamps);
  read->watched = watched;
  if (const std::int32_t failed = ReadFolder(folder, root, *read)) return failed;
  data = read;
  std::shared_ptr<const FolderData> old = std::move(read);
  {
    std::lock_guard<std::mutex> hold(g_keptMutex);
    kept.folder = folder;
    kept.data.swap(old);  // the data it held is let go after the lock
  }
  return kErrorSuccess;
}

#ifdef KESTREL_TESTING
void AdvanceStoreClock(int seconds) noexcept {
  g_clockShift.fetch_add(seconds, std::memory_order_relaxed);
}
#endif

}  // namespace tl::kestrel::platform::store
