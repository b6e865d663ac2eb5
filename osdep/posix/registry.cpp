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
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "osdep/AnsiToWide.h"
#include "osdep/platform/registry.h"
#include "osdep/posix/RegistryStore.h"

namespace tl::kestrel::platform {
namespace {

using store::RootId;

constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr char kCreatedKeysFile[] = "created-keys.reg";
constexpr char kRootVariable[] = "TESSALINE_REGISTRY_ROOT";

struct Value {
  std::string name;  // UTF-8
  std::uint32_t type;
  std::vector<unsigned char> data;  // texts as UTF-16LE bytes
};

// An opened key: a snapshot of its values, taken when it was opened.
struct StoreKey {
  static constexpr std::uint32_t kMagic = 0x4B455952;  // "RYEK"
  std::uint32_t magic = kMagic;
  std::vector<Value> values;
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

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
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

// Collects whether the wanted key exists and the values of its sections.
class KeySink : public store::ParseSink {
 public:
  KeySink(RootId root, const std::vector<std::string_view>& parts, std::vector<Value>& values)
      : m_root(root), m_parts(parts), m_values(values) {}

  bool exists() const { return m_exists || m_parts.empty(); }

  bool OnKey(RootId root, std::string_view path) override {
    if (root != m_root) return false;
    if (m_parts.empty()) {
      m_exists = true;
      return path.empty();
    }
    std::size_t start = 0;
    for (const std::string_view& part : m_parts) {
      if (start > path.size()) return false;
      std::size_t separator = path.find('\\', start);
      if (separator == std::string_view::npos) separator = path.size();
      if (!store::EqualIgnoringCase(path.substr(start, separator - start), part)) return false;
      start = separator + 1;
    }
    m_exists = true;
    return start > path.size();  // the key itself, not one below it
  }

  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    for (Value& value : m_values) {
      if (store::EqualIgnoringCase(value.name, name)) {
        value.type = type;
        value.data.swap(data);
        return;
      }
    }
    m_values.push_back(Value{std::string(name), type, std::vector<unsigned char>()});
    m_values.back().data.swap(data);
  }

 private:
  RootId m_root;
  const std::vector<std::string_view>& m_parts;
  std::vector<Value>& m_values;
  bool m_exists = false;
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

// The store files of `folder` in name order; 0, or 5 when it cannot be read.
std::int32_t ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr)
    return (errno == ENOENT || errno == ENOTDIR) ? kErrorSuccess : kErrorAccessDenied;
  while (const dirent* entry = ::readdir(directory))
    if (IsStoreFileName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return kErrorSuccess;
}

// Reads every file of the root's folder for the key `parts`.
std::int32_t LoadKey(RootId root, const std::vector<std::string_view>& parts, bool& exists,
                     std::vector<Value>& values) {
  exists = parts.empty();
  const std::string folder = FolderOf(root);
  if (folder.empty()) return kErrorSuccess;
  std::vector<std::string> names;
  if (const std::int32_t listed = ListFolder(folder, names)) return listed;
  const unsigned allowed = root == store::kCurrentUser ? store::kUserRoots : store::kMachineRoots;
  KeySink sink(root, parts, values);
  for (const std::string& name : names) {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    if (const std::int32_t read = ReadWholeFile(folder + "/" + name, bytes, size)) return read;
    if (!store::ParseRegistryFile(bytes.get(), size, allowed, sink, nullptr))
      return kErrorBadDatabase;
  }
  exists = sink.exists();
  return kErrorSuccess;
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
    if (const std::int32_t loaded = LoadKey(rootId, parts, exists, key->values)) return loaded;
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
    const std::string wanted = NarrowToUtf8(name != nullptr ? name : "");
    const Value* found = nullptr;
    for (const Value& value : key->values) {
      if (store::EqualIgnoringCase(value.name, wanted)) {
        found = &value;
        break;
      }
    }
    if (found == nullptr) return kErrorFileNotFound;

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
