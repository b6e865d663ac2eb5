// SPDX-License-Identifier: MIT
#pragma once

// UTF-8 and UTF-16 coding, header only, for the settings store, its file
// parser and the small tools. Depends on the standard library alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl::kestrel::platform::utf {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at the start of the `left` bytes at
// `s` (at least one), with its code point in `code`; 0 when the bytes there
// are not valid UTF-8 (overlong forms, surrogates and code points above
// U+10FFFF included).
inline std::size_t DecodeUtf8(const unsigned char* s, std::size_t left, std::uint32_t& code) {
  const unsigned char lead = s[0];
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length;
  std::uint32_t value;
  std::uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (length > left) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[k] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return length;
}

// True when the `size` bytes at `s` are valid UTF-8 (NUL characters included).
inline bool IsUtf8(const unsigned char* s, std::size_t size) {
  std::uint32_t code;
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = DecodeUtf8(s + i, size - i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// One code point of UTF-8 at s[i], advancing i; an invalid sequence gives
// U+FFFD and advances by one byte.
inline std::uint32_t NextUtf8(const unsigned char* s, std::size_t size, std::size_t& i) {
  std::uint32_t code;
  const std::size_t length = DecodeUtf8(s + i, size - i, code);
  if (length == 0) {
    ++i;
    return kReplacement;
  }
  i += length;
  return code;
}

// Appends code point `code` (at most U+10FFFF, no surrogate) as UTF-8.
inline void AppendUtf8(std::string& out, std::uint32_t code) {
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

// Appends code point `code` as UTF-16 units to any container of 16-bit units.
template <typename Units>
void AppendUtf16(Units& out, std::uint32_t code) {
  using Unit = typename Units::value_type;
  if (code >= 0x10000) {
    code -= 0x10000;
    out.push_back(static_cast<Unit>(0xD800 + (code >> 10)));
    out.push_back(static_cast<Unit>(0xDC00 + (code & 0x3FF)));
  } else {
    out.push_back(static_cast<Unit>(code));
  }
}

// One code point of the `count` UTF-16 units at `units` from units[i],
// advancing i; `valid` is cleared for an unpaired surrogate, which gives
// U+FFFD.
template <typename Unit>
std::uint32_t NextUtf16(const Unit* units, std::size_t count, std::size_t& i, bool& valid) {
  const std::uint32_t unit = static_cast<std::uint16_t>(units[i++]);
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && i < count) {
    const std::uint32_t low = static_cast<std::uint16_t>(units[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  valid = false;
  return kReplacement;
}

// The `count` UTF-16 units at `units` as UTF-8 (an unpaired surrogate gives
// U+FFFD); `valid` (when given) is cleared for one.
template <typename Unit>
std::string Utf16ToUtf8(const Unit* units, std::size_t count, bool* valid = nullptr) {
  std::string out;
  out.reserve(count + count / 2);
  bool paired = true;
  for (std::size_t i = 0; i < count;) AppendUtf8(out, NextUtf16(units, count, i, paired));
  if (valid != nullptr) *valid = paired;
  return out;
}

// The UTF-16 units of `size` UTF-16LE bytes (an odd last byte left out).
inline std::u16string Utf16LeUnits(const unsigned char* bytes, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return units;
}

// UTF-8 (possibly invalid, which gives U+FFFD) to UTF-16LE bytes, appended
// to `out`: at most two units a byte, written in place.
inline void Utf8ToUtf16Le(const unsigned char* text, std::size_t size,
                          std::vector<unsigned char>& out) {
  const std::size_t start = out.size();
  out.resize(start + size * 2);
  unsigned char* const begin = out.data();  // a local: the stores below may alias `out`
  std::size_t at = start;
  for (std::size_t i = 0; i < size;) {
    std::uint32_t code = text[i] < 0x80 ? text[i++] : NextUtf8(text, size, i);
    if (code >= 0x10000) {
      code -= 0x10000;
      const std::uint32_t high = 0xD800 + (code >> 10);
      begin[at++] = static_cast<unsigned char>(high);
      begin[at++] = static_cast<unsigned char>(high >> 8);
      code = 0xDC00 + (code & 0x3FF);
    }
    begin[at++] = static_cast<unsigned char>(code);
    begin[at++] = static_cast<unsigned char>(code >> 8);
  }
  out.resize(at);
}

}  // namespace tl::kestrel::platform::utf
