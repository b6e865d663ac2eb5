// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the registry store's file parser, once asking for
// the values of every section (so that every value is decoded) and once for
// none, under both folders' roots; then decodes the file and parses its text,
// which must give the same verdict and hold every key path handed out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osdep/posix/RegistryStore.h"

namespace {

using namespace tl::kestrel::platform::store;

class Sink : public ParseSink {
 public:
  explicit Sink(bool wantAll) : m_wantAll(wantAll) {}
  bool OnKey(RootId root, std::string_view path) override {
    // Touch every byte handed out, so the sanitizer checks the view.
    for (char c : path) m_sum += static_cast<unsigned char>(c);
    keys.emplace_back(root, std::string(path));
    m_sum += EqualIgnoringCase(path, "Software\\Tessaline") ? 1 : 0;
    return m_wantAll;
  }
  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    for (char c : name) m_sum += static_cast<unsigned char>(c);
    for (unsigned char b : data) m_sum += b;
    m_sum += type;
  }
  std::uint64_t sum() const { return m_sum; }
  std::vector<std::pair<RootId, std::string>> keys;

 private:
  bool m_wantAll;
  std::uint64_t m_sum = 0;
};

// Notes the offset of every key path in the parsed text (filled in before
// the first key), which must hold the path.
template <typename Text>
class Offsets : public ParseSink {
 public:
  explicit Offsets(const Text& text) : m_text(text) {}
  bool OnKey(RootId, std::string_view path) override {
    if (path.data() < m_text.data() || path.data() + path.size() > m_text.data() + m_text.size())
      __builtin_trap();
    offsets.push_back(static_cast<std::size_t>(path.data() - m_text.data()));
    return false;
  }
  void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
  std::vector<std::size_t> offsets;

 private:
  const Text& m_text;
};

// Every check below for the roots of one folder.
void CheckUnder(const std::uint8_t* data, std::size_t size, unsigned roots) {
  Sink all(true);
  ParseError error;
  const bool parsedAll = ParseRegistryFile(data, size, roots, all, &error);
  Sink none(false);
  const bool parsedNone = ParseRegistryFile(data, size, roots, none, nullptr);
  // Whether values are decoded must not change the verdict.
  if (parsedAll != parsedNone) __builtin_trap();
  if (!parsedAll && (error.reason == nullptr || error.line == 0)) __builtin_trap();
  // Nor the keys reported, nor the line of a fault.
  if (all.keys != none.keys) __builtin_trap();
  if (!parsedAll) {
    ParseError noneError;
    Sink again(false);
    ParseRegistryFile(data, size, roots, again, &noneError);
    if (noneError.line != error.line) __builtin_trap();
  }

  std::string storage;
  std::string_view text;
  bool ansi = false;
  Offsets<std::string_view> offsets(text);
  if ((DecodeStoreFile(data, size, kDefaultAnsiCodePage, storage, text, ansi) == nullptr &&
       ParseRegistryText(text, ansi, kDefaultAnsiCodePage, roots, offsets, nullptr)) != parsedAll)
    __builtin_trap();
}

}  // namespace

// Each input under both folders' roots: a file that names the keys of one
// folder is refused at its first key line in the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckUnder(data, size, kMachineRoots);
  CheckUnder(data, size, kUserRoots);
  return 0;
}
