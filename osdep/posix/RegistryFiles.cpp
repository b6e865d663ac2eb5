// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the settings store's folders listed,
// read and parsed, and kept while their files are unchanged.
//
// Speed: a changed folder is parsed once and every value kept; each open
// then costs a listing, one stat per file and a lookup per part of the key's
// path (bench/osdep/RegKeyBench.cpp).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

// The entry of a key: the number of the key above it, then its folded name.
std::string EntryOf(std::uint32_t above, std::string_view folded) {
  std::string entry(sizeof above, '\0');
  std::memcpy(entry.data(), &above, sizeof above);
  entry.append(folded.data(), folded.size());
  return entry;
}

// The part of the folded path `folded` that starts at `start`, and the start
// of the next part (past the end for the last one). Folding keeps every
// backslash where it stood, and makes none.
std::string_view PartAt(std::string_view folded, std::size_t& start) {
  const std::size_t end = std::min(folded.find('\\', start), folded.size());
  const std::string_view part = folded.substr(start, end - start);
  start = end + 1;
  return part;
}

// Applies one file to the folder's keys and values, in the file's order.
class FolderSink : public ParseSink {
 public:
  explicit FolderSink(FolderData& data) : m_data(data) {}

  bool OnKey(RootId root, std::string_view path) override {
    m_key = root;
    if (path.empty()) return true;
    m_folded.clear();
    AppendFolded(m_folded, path);
    for (std::size_t start = 0; start <= m_folded.size();) {
      const auto placed =
          m_data.keys.try_emplace(EntryOf(m_key, PartAt(m_folded, start)),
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
    m_folded.clear();
    AppendFolded(m_folded, path);
    const std::size_t last = m_folded.rfind('\\');
    std::uint32_t above = root;
    if (last != std::string::npos &&
        !m_data.FindKey(root, std::string_view(m_folded).substr(0, last), above))
      return;
    m_data.keys.erase(EntryOf(above, std::string_view(m_folded).substr(last + 1)));
  }

  void OnDeleteValue(std::string_view name) override {
    Add(name, FolderData::Value::kDeleted, nullptr, 0);
  }

 private:
  void Add(std::string_view name, std::uint32_t type, const unsigned char* data, std::size_t size) {
    std::vector<unsigned char>& bytes = m_data.bytes;
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), data, data + size);
    std::size_t& last = m_data.lastValue[m_key];
    m_data.values.push_back(FolderData::Value{type, at, name.size(), at + name.size(), size, last});
    last = m_data.values.size() - 1;
  }

  FolderData& m_data;
  std::uint32_t m_key = 0;
  std::string m_folded;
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

// One decoded file of a folder.
struct FileText {
  std::string storage;
  std::string_view text;
  bool ansi = false;
};

// Applies the files (all, or those not read in the ANSI code page) to
// `data`; false for a malformed one.
bool Apply(FolderData& data, const std::vector<FileText>& files, RootId root, bool all) {
  FolderSink sink(data);
  for (const FileText& file : files)
    if ((all || !file.ansi) && !ParseRegistryText(file.text, file.ansi, data.ansiCodePage,
                                                  AllowedRoots(root), sink, nullptr))
      return false;
  return true;
}

// Reads and parses every file of a folder. The files in the ANSI code page
// are decoded once that code page is known: the machine folder's Unicode
// files set it.
std::int32_t ReadFolder(const std::string& folder, RootId root, FolderData& data) {
  const time_t settle = Now() - kSettleSeconds;
  data.settled = true;
  std::vector<FileText> files(data.stamps.size());
  std::vector<std::vector<unsigned char>> bytes(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileStamp& stamp = data.stamps[i];
    if (ReadStoreFile((folder + "/" + stamp.name).c_str(), bytes[i]) != 0)
      return kErrorAccessDenied;
    if (stamp.modified.tv_sec >= settle || stamp.changed.tv_sec >= settle) data.settled = false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (DecodeStoreFile(bytes[i].data(), bytes[i].size(), 0, files[i].storage, files[i].text,
                        files[i].ansi) != nullptr) {
      if (!files[i].ansi) return kErrorBadDatabase;
      data.hasAnsi = true;
    }
  }
  // Room for a key every 100 bytes and a value every 50, about what files hold.
  std::size_t total = 0;
  for (const std::vector<unsigned char>& file : bytes) total += file.size();
  data.keys.reserve(total / 100);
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
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].ansi)
        DecodeStoreFile(bytes[i].data(), bytes[i].size(), data.ansiCodePage, files[i].storage,
                        files[i].text, files[i].ansi);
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
  if (path.empty()) return true;
  std::string folded;
  AppendFolded(folded, path);
  for (std::size_t start = 0; start <= folded.size();) {
    const auto found = keys.find(EntryOf(key, PartAt(folded, start)));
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
