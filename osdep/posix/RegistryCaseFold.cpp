// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: how the settings store compares key and
// value names ignoring case. As the registry does, every character of the
// Basic Multilingual Plane is upper-cased one to one by a fixed table, the
// same in every thread whatever its locale; characters beyond that plane
// compare as they are.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform::store {
namespace {

struct CaseRun {
  std::uint16_t first;
  std::uint16_t count;
  std::int32_t delta;
  std::uint16_t stride;
};

constexpr CaseRun kCaseRuns[] = {
#include "osdep/posix/RegistryCaseTable.inc"
};

std::uint32_t UpperBeyondAscii(std::uint32_t code) {
  if (code > 0xFFFF) return code;
  // The last run that starts at or before `code`.
  const auto after =
      std::upper_bound(std::begin(kCaseRuns), std::end(kCaseRuns), code,
                       [](std::uint32_t value, const CaseRun& run) { return value < run.first; });
  if (after == std::begin(kCaseRuns)) return code;
  const CaseRun& run = *(after - 1);
  const std::uint32_t offset = code - run.first;
  if (offset % run.stride != 0 || offset / run.stride >= run.count) return code;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(code) + run.delta);
}

}  // namespace

std::uint32_t FoldCase(std::uint32_t code) noexcept {
  if (code < 0x80) return static_cast<unsigned char>(AsciiUpper(static_cast<char>(code)));
  return UpperBeyondAscii(code);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept {
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (x[i] < 0x80 && y[j] < 0x80) {
      if (AsciiUpper(a[i]) != AsciiUpper(b[j])) return false;
      ++i;
      ++j;
      continue;
    }
    if (FoldCase(utf::NextUtf8(x, a.size(), i)) != FoldCase(utf::NextUtf8(y, b.size(), j)))
      return false;
  }
  return i == a.size() && j == b.size();
}

std::size_t HashIgnoringCase(std::string_view text, std::size_t seed) noexcept {
  std::uint64_t hash = 14695981039346656037ull ^ seed;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t code = bytes[i] < 0x80 ? static_cast<unsigned char>(AsciiUpper(text[i++]))
                                               : FoldCase(utf::NextUtf8(bytes, text.size(), i));
    hash = (hash ^ code) * 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

void AppendFolded(std::string& folded, std::string_view text) {
  // Mostly all ASCII: copied at once, then upper-cased where it stands.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  const std::size_t start = folded.size();
  folded.append(text.data(), i);
  for (std::size_t k = start; k < folded.size(); ++k) folded[k] = AsciiUpper(folded[k]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (i < text.size()) {
    if (bytes[i] < 0x80) {
      folded += AsciiUpper(text[i]);
      ++i;
      continue;
    }
    utf::AppendUtf8(folded, FoldCase(utf::NextUtf8(bytes, text.size(), i)));
  }
}

}  // namespace tl::kestrel::platform::store
