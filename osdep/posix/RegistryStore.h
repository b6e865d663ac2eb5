// SPDX-License-Identifier: MIT
#pragma once

// The Linux stand-in for the registry: a store of registry-editor export files.
//
// Layout. Each of the two folders holds any number of *.reg files (names that
// begin with "." are skipped: editors' and our own temporary files), applied
// one after another in byte order of their names, as the registry editor
// imports them: a later value wins; a key exists when a key line names it or
// a key below it. A folder is parsed again only after a change (see
// RegistryFiles.cpp); a missing one holds no keys. An opened key keeps the
// values it had then.
//   machine folder: /etc/tessaline/            HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS
//   user folder:    $XDG_CONFIG_HOME/tessaline/ (default ~/.config/tessaline/)   HKEY_CURRENT_USER
// TESSALINE_REGISTRY_ROOT, when set and not empty, relocates both to
// $TESSALINE_REGISTRY_ROOT/machine/ and $TESSALINE_REGISTRY_ROOT/user/.
// A key created through RegKey is appended to created-keys.reg in its folder
// (written whole to a temporary file, then renamed into place), under an
// exclusive lock on .created-keys.lock in that folder, which every process
// creating keys takes; the folder is read again under it.
//
// Files: the syntax, encodings and code pages are in docs/settings-and-log.md;
// names compare ignoring case by a fixed table (RegistryCaseFold.cpp). A
// malformed file fails every open in its folder with 1009 until it is mended;
// a store file that cannot be read (or is not a regular file), with 5.

// The parser, the text decoder and the name comparison below are built as
// kestrel_regparse, a private static library linked into kestrel and
// tl-regcheck; kestrel exports none of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace tl::kestrel::platform::store {

// The four roots, numbered as the low bits of their Windows handles.
enum RootId : unsigned {
  kClassesRoot = 0,
  kCurrentUser = 1,
  kLocalMachine = 2,
  kUsers = 3,
};
// Their names as key lines write them, by RootId.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                           "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
constexpr unsigned RootBit(RootId root) { return 1u << root; }
constexpr unsigned kMachineRoots = RootBit(kClassesRoot) | RootBit(kLocalMachine) | RootBit(kUsers);
constexpr unsigned kUserRoots = RootBit(kCurrentUser);

constexpr std::size_t kMaxFileSize = 16u << 20;

// The store's one ASCII case helper: the upper case of an ASCII letter, any
// other byte as it is; and whether `text` starts with the ASCII `word`,
// ignoring case.
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline bool StartsWithAsciiWord(std::string_view text, std::string_view word) noexcept {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (AsciiUpper(text[i]) != AsciiUpper(word[i])) return false;
  return true;
}

// What the parser reports, in file order.
class ParseSink {
 public:
  virtual ~ParseSink();
  // A key line: its root and its path below the root (UTF-8, as written).
  // Returns true to receive the values of this section.
  virtual bool OnKey(RootId root, std::string_view path) = 0;
  // A value of a section that OnKey asked for: its name (UTF-8, unescaped;
  // empty for @), its type and its data as the registry holds it (texts as
  // UTF-16LE bytes); the sink may take the data.
  virtual void OnValue(std::string_view name, std::uint32_t type,
                       std::vector<unsigned char>& data) = 0;
  // A deletion line "[-KEY]": the key `path` (not empty) of `root`, and every
  // key below it, as far as earlier lines and files set them.
  virtual void OnDeleteKey(RootId root, std::string_view path);
  // A value line "name"=- of a section that OnKey asked for: the value
  // `name` (empty for @), as far as earlier lines and files set it.
  virtual void OnDeleteValue(std::string_view name);
};

struct ParseError {
  std::size_t line = 0;          // 1-based line of the fault
  const char* reason = nullptr;  // static text
};

// The ANSI code page of a store that sets none: Windows-1252.
constexpr std::uint32_t kDefaultAnsiCodePage = 1252;

// The one reader of store files: the regular file `path` whole into `bytes`,
// at most kMaxFileSize + 1 bytes (enough to tell that a file is too large),
// without blocking on a FIFO or a device. 0, -1 for anything but a regular
// file, else the errno of the failure. `flags` are added to the open's (such
// as O_NOFOLLOW); `status` (when given) receives the file's status.
int ReadStoreFile(const char* path, std::vector<unsigned char>& bytes, int flags = 0,
                  struct stat* status = nullptr);

// The one decoder of store files: the text of a file's bytes, UTF-8 without
// byte-order mark, into `text` (inside `bytes`, or in `storage` when it had
// to be transcoded). Null, or the fault (of line 1). An 8-bit file that is
// not UTF-8 (and has no UTF-8 byte-order mark) is read in the ANSI code page
// `ansiCodePage` (an unknown one reads as Windows-1252) and `ansi` is set;
// with `ansiCodePage` 0 such a file is refused unread, `ansi` telling why.
const char* DecodeStoreFile(const unsigned char* bytes, std::size_t size,
                            std::uint32_t ansiCodePage, std::string& storage,
                            std::string_view& text, bool& ansi);

// Parses a decoded text (`ansi`: read in the ANSI code page `ansiCodePage`,
// which the narrow texts of REGEDIT4 hex values then follow too). False for a
// malformed file, with the first fault in `error` (may be null); the sink
// may then have seen part of the file. Accepts the roots whose RootBit is in
// `allowedRoots` only.
bool ParseRegistryText(std::string_view text, bool ansi, std::uint32_t ansiCodePage,
                       unsigned allowedRoots, ParseSink& sink, ParseError* error);

// DecodeStoreFile, then ParseRegistryText.
bool ParseRegistryFile(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                       ParseSink& sink, ParseError* error,
                       std::uint32_t ansiCodePage = kDefaultAnsiCodePage);

// Appends `bytes` of the Windows code page `codePage` as UTF-8; false (and
// nothing appended) for a code page that cannot be read here.
bool AnsiToUtf8(std::uint32_t codePage, const unsigned char* bytes, std::size_t size,
                std::string& out);
// True for a code page that AnsiToUtf8 reads (other than UTF-8 itself).
bool IsAnsiCodePage(std::uint32_t codePage);

// The upper case of one character as the registry compares names.
std::uint32_t FoldCase(std::uint32_t code) noexcept;

// True when the UTF-8 texts `a` and `b` are equal ignoring case.
bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

// A hash of `text` and `seed` (FNV-1a of the upper-cased characters), the
// same for texts equal ignoring case.
std::size_t HashIgnoringCase(std::string_view text, std::size_t seed) noexcept;

// Appends the case-folded form of the UTF-8 `text` to `folded`: two texts
// are equal ignoring case exactly when their folded forms are equal.
void AppendFolded(std::string& folded, std::string_view text);

}  // namespace tl::kestrel::platform::store
