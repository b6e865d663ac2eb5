// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel {

class DLLWString;

// Narrow text in one buffer from the module-safe allocator, so that any module
// of the process may free it. Invariants: the buffer always exists (an empty
// string owns one byte), a NUL stands at end, length <= capacity.
class KESTREL_API DLLString {
 public:
  DLLString();
  DLLString(const char* text);                     // null counts as ""
  DLLString(const char* first, const char* last);  // the bytes of the range, exactly
  DLLString(const WChar* text);                    // converted with the default code page
  DLLString(const DLLWString& text);               // converted with the default code page
  DLLString(const DLLString& other);
  ~DLLString();

  DLLString& operator=(const char* text);
  DLLString& operator=(const DLLString& other);
  DLLString& operator+=(const DLLString& other);

  const char* c_str() const noexcept { return m_begin; }
  std::size_t length() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_limit - m_begin); }
  bool empty() const noexcept { return m_end == m_begin; }

 private:
  void Assign(const char* text, std::size_t n);
  void Append(const char* text, std::size_t k);

  char* m_begin;
  char* m_end;
  char* m_limit;
};

// UTF-16 text with the same buffer rules as DLLString, counted in units.
class KESTREL_API DLLWString {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  DLLWString();
  DLLWString(const WChar* text);  // null counts as the empty text
  DLLWString(const WChar* first, const WChar* last);
  DLLWString(std::size_t count, WChar unit);
  DLLWString(const char* text);  // converted with the default code page
  DLLWString(const DLLWString& other);
  ~DLLWString();

  DLLWString& operator=(const DLLWString& other);
  DLLWString& operator+=(const DLLWString& other);
  DLLWString& append(std::size_t count, WChar unit);

  // Units from `position`; a count of npos, or one that runs past the end,
  // takes the rest. `position` must not exceed the length.
  DLLWString substr(std::size_t position, std::size_t count = npos) const;
  // Index of the first `unit` at or after `from`, or npos.
  std::size_t find(WChar unit, std::size_t from = 0) const noexcept;

  WChar& operator[](std::size_t index) noexcept { return m_begin[index]; }
  const WChar& operator[](std::size_t index) const noexcept { return m_begin[index]; }
  const WChar* c_str() const noexcept { return m_begin; }
  const WChar* begin() const noexcept { return m_begin; }
  const WChar* end() const noexcept { return m_end; }
  std::size_t length() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_limit - m_begin); }
  bool empty() const noexcept { return m_end == m_begin; }

 private:
  void Assign(const WChar* text, std::size_t n);
  void Append(const WChar* text, std::size_t k);

  WChar* m_begin;
  WChar* m_end;
  WChar* m_limit;
};

// A new string of exactly both lengths: first, then second.
KESTREL_API DLLWString operator+(const DLLWString& first, const DLLWString& second);

}  // namespace tl::kestrel
