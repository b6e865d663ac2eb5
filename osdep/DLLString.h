// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel {

class DLLWString;

/// Narrow text in one buffer from the module-safe allocator, so that any module
/// of the process may free it. Invariants: the buffer always exists (an empty
/// string owns one byte), a NUL stands at end, length <= capacity.
class KESTREL_API DLLString {
 public:
  DLLString();
  /// A copy of the NUL-terminated `text`.
  DLLString(const char* text);  // null counts as ""
  /// The empty text: a literal null would otherwise fit the narrow and the
  /// wide constructor alike.
  DLLString(std::nullptr_t) : DLLString() {}
  /// A copy of the bytes from `first` up to `last`.
  DLLString(const char* first, const char* last);  // the bytes of the range, exactly
  /// UTF-16 `text` converted to narrow text.
  DLLString(const WChar* text);  // converted with the default code page
  /// UTF-16 `text` converted to narrow text.
  DLLString(const DLLWString& text);  // converted with the default code page
  /// A copy of `other`.
  DLLString(const DLLString& other);
  ~DLLString();

  /// Replaces the text; on failure the old text stays.
  DLLString& operator=(const char* text);
  /// Replaces the text; on failure the old text stays.
  DLLString& operator=(const DLLString& other);
  /// Appends `other`; on failure the text stays as it was.
  DLLString& operator+=(const DLLString& other);

  /// The NUL-terminated text.
  const char* c_str() const noexcept { return m_begin; }
  /// The length, in bytes or units, without the NUL.
  std::size_t length() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }
  /// How many bytes or units fit before the buffer grows.
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_limit - m_begin); }
  /// Whether the length is 0.
  bool empty() const noexcept { return m_end == m_begin; }

 private:
  void Assign(const char* text, std::size_t n);
  void Append(const char* text, std::size_t k);

  char* m_begin;
  char* m_end;
  char* m_limit;
};

/// UTF-16 text with the same buffer rules as DLLString, counted in units.
class KESTREL_API DLLWString {
 public:
  /// "No position": the count of the rest, or what find returns when nothing is found.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  DLLWString();
  /// A copy of the NUL-terminated `text`.
  DLLWString(const WChar* text);  // null counts as the empty text
  /// The empty text: a literal null would otherwise fit the wide and the
  /// narrow constructor alike.
  DLLWString(std::nullptr_t) : DLLWString() {}
  /// A copy of the units from `first` up to `last`.
  DLLWString(const WChar* first, const WChar* last);
  /// `count` copies of `unit`.
  DLLWString(std::size_t count, WChar unit);
  /// Narrow `text` converted to UTF-16.
  DLLWString(const char* text);  // converted with the default code page
  /// A copy of `other`.
  DLLWString(const DLLWString& other);
  ~DLLWString();

  /// Replaces the text; on failure the old text stays.
  DLLWString& operator=(const DLLWString& other);
  /// Appends `other`; on failure the text stays as it was.
  DLLWString& operator+=(const DLLWString& other);
  /// Appends `count` copies of `unit`.
  DLLWString& append(std::size_t count, WChar unit);

  /// Units from `position`; a count of npos, or one that runs past the end,
  /// takes the rest. `position` must not exceed the length.
  DLLWString substr(std::size_t position, std::size_t count = npos) const;
  /// Index of the first `unit` at or after `from`, or npos.
  std::size_t find(WChar unit, std::size_t from = 0) const noexcept;

  /// The unit at `index` (below the length).
  WChar& operator[](std::size_t index) noexcept { return m_begin[index]; }
  /// The unit at `index` (below the length).
  const WChar& operator[](std::size_t index) const noexcept { return m_begin[index]; }
  /// The NUL-terminated text.
  const WChar* c_str() const noexcept { return m_begin; }
  /// The first unit.
  const WChar* begin() const noexcept { return m_begin; }
  /// Past the last unit (at the NUL).
  const WChar* end() const noexcept { return m_end; }
  /// The length, in bytes or units, without the NUL.
  std::size_t length() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }
  /// How many bytes or units fit before the buffer grows.
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_limit - m_begin); }
  /// Whether the length is 0.
  bool empty() const noexcept { return m_end == m_begin; }

 private:
  void Assign(const WChar* text, std::size_t n);
  void Append(const WChar* text, std::size_t k);

  WChar* m_begin;
  WChar* m_end;
  WChar* m_limit;
};

/// A new string of exactly both lengths: first, then second.
KESTREL_API DLLWString operator+(const DLLWString& first, const DLLWString& second);

}  // namespace tl::kestrel
