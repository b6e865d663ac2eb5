// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "osdep/WChar.h"

// The system's code-page converter. Code page 0 is the system's default
// narrow code page, 20127 US-ASCII, 932 the Japanese Windows code page.
// Bytes invalid in the source become U+FFFD; characters the target lacks
// become '?'; NULs convert like any other character.
namespace tl::kestrel::platform {

// Converts the `count` bytes at `text` into UTF-16 at `out`, which has room
// for `room` units (`out` may be null when `room` is 0). Returns the number of
// units the whole text needs; when that exceeds `room`, `out` holds only part
// of it and the caller calls again with more room. Returns 0 for a non-empty
// text when the converter refuses, with the reason as the last error.
std::size_t NarrowToWide(std::uint32_t codePage, const char* text, std::size_t count, WChar* out,
                         std::size_t room) noexcept;

// The other direction, with the same contract, counted in bytes of output.
std::size_t WideToNarrow(std::uint32_t codePage, const WChar* text, std::size_t count, char* out,
                         std::size_t room) noexcept;

// The length of the longest start of the `count` bytes at `text` that is at
// most `limit` bytes long and does not end inside a character of code page
// 0: a character that the limit would cut is left out whole. Text of the C
// locale (ASCII) is taken as UTF-8, which is what the narrow texts of a
// program that never sets its locale hold.
std::size_t WholeCharacterPrefix(const char* text, std::size_t count, std::size_t limit) noexcept;

// The same for UTF-8 text: backs off over a sequence that the limit cuts.
// A byte that starts no sequence or continues none counts as one character.
inline std::size_t Utf8WholePrefix(const char* text, std::size_t count,
                                   std::size_t limit) noexcept {
  if (count <= limit) return count;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t start = limit;
  while (start > 0 && limit - start < 3 && (bytes[start - 1] & 0xC0) == 0x80) --start;
  if (start == 0) return limit;
  const unsigned char lead = bytes[start - 1];
  if (lead < 0xC0) return limit;  // the cut falls between characters
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return start - 1 + length > limit ? start - 1 : limit;
}

}  // namespace tl::kestrel::platform
