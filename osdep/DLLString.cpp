// SPDX-License-Identifier: MIT
#include "osdep/DLLString.h"

#include <cstring>
#include <functional>
#include <limits>

#include "osdep/Exception.h"
#include "osdep/TaskAlloc.h"

namespace tl::kestrel {

namespace {

// Both string kinds share these rules; C is char or WChar.

template <class C>
std::size_t TextLength(const C* text) noexcept {
  if (text == nullptr) return 0;
  const C* end = text;
  while (*end != C()) ++end;
  return static_cast<std::size_t>(end - text);
}

template <>
std::size_t TextLength<char>(const char* text) noexcept {
  return text == nullptr ? 0 : std::strlen(text);
}

// Bytes for `units` characters plus the terminator; bad_alloc when that
// cannot be counted.
template <class C>
std::size_t BufferBytes(std::size_t units) {
  if (units >= std::numeric_limits<std::size_t>::max() / sizeof(C)) ThrowBadAlloc();
  return (units + 1) * sizeof(C);
}

// A new buffer of exactly `n` characters, copied from `text` unless that is
// null; sets the three pointers.
template <class C>
void MakeExact(C*& begin, C*& end, C*& limit, const C* text, std::size_t n) {
  C* block = static_cast<C*>(TaskAlloc(BufferBytes<C>(n)));
  if (n > 0 && text != nullptr) std::memcpy(block, text, n * sizeof(C));
  block[n] = C();
  begin = block;
  end = block + n;
  limit = block + n;
}

// A new buffer holding [first, last). Null ends or a reversed range are
// refused, except an empty one (both ends equal), which gives the empty text.
template <class C>
void MakeFromRange(C*& begin, C*& end, C*& limit, const C* first, const C* last) {
  if (first == nullptr || last == nullptr || last < first) {
    if (first != last) throw exception::InvalidArgument();
    first = last = nullptr;
  }
  MakeExact(begin, end, limit, first, static_cast<std::size_t>(last - first));
}

template <class C>
bool Inside(const C* text, const C* begin, const C* end) noexcept {
  std::less_equal<const C*> le;
  return le(begin, text) && le(text, end);
}

// Assignment: keep the buffer while it holds the text and is at least half
// used, else resize it to exactly the text.
template <class C>
void AssignText(C*& begin, C*& end, C*& limit, const C* text, std::size_t n) {
  if (text == begin) return;
  std::size_t capacity = static_cast<std::size_t>(limit - begin);
  bool resize = n > capacity || 2 * n < capacity;
  if (Inside(text, begin, end)) {
    // Part of the string itself: move the text down first, then shrink. The
    // buffer already holds it, so a refused shrink only keeps spare room.
    std::memmove(begin, text, n * sizeof(C));
    begin[n] = C();
    end = begin + n;
    if (resize) {
      void* block = TaskReallocNoThrow(begin, BufferBytes<C>(n));
      if (block != nullptr) {
        begin = static_cast<C*>(block);
        end = begin + n;
        limit = begin + n;
      }
    }
    return;
  }
  if (resize) {
    C* block = static_cast<C*>(TaskRealloc(begin, BufferBytes<C>(n)));
    begin = block;
    end = block;  // the old text is about to be overwritten
    limit = block + n;
  }
  std::memcpy(begin, text, n * sizeof(C));
  begin[n] = C();
  end = begin + n;
}

// Makes room for `k` more characters by the growth rule: twice the new length
// when the allocator has it, else exactly the new length. Returns where the
// text at `source` is after a move (null stays null).
template <class C>
const C* Reserve(C*& begin, C*& end, C*& limit, std::size_t k, const C* source) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (k <= static_cast<std::size_t>(limit - end)) return source;
  if (k > std::numeric_limits<std::size_t>::max() - n) ThrowBadAlloc();
  std::size_t m = n + k;
  bool own = source != nullptr && Inside(source, begin, end);
  std::size_t offset = own ? static_cast<std::size_t>(source - begin) : 0;
  void* block = nullptr;
  std::size_t capacity = 0;
  if (m < (std::numeric_limits<std::size_t>::max() / sizeof(C) - 1) / 2) {
    block = TaskReallocNoThrow(begin, (2 * m + 1) * sizeof(C));
    capacity = 2 * m;
  }
  if (block == nullptr) {
    block = TaskRealloc(begin, BufferBytes<C>(m));
    capacity = m;
  }
  begin = static_cast<C*>(block);
  end = begin + n;
  limit = begin + capacity;
  return own ? begin + offset : source;
}

template <class C>
void AppendText(C*& begin, C*& end, C*& limit, const C* text, std::size_t k) {
  if (k == 0) return;
  if (k > static_cast<std::size_t>(limit - end)) text = Reserve(begin, end, limit, k, text);
  // A source inside this string ends at or before `end`, so it never
  // overlaps the room being written.
  C* at = end;
  if (k == 1) {
    *at = *text;
  } else {
    std::memcpy(at, text, k * sizeof(C));
  }
  end = at + k;
  *end = C();
}

}  // namespace

// ---- DLLString

DLLString::DLLString() { MakeExact<char>(m_begin, m_end, m_limit, nullptr, 0); }

DLLString::DLLString(const char* text) {
  MakeExact(m_begin, m_end, m_limit, text, TextLength(text));
}

DLLString::DLLString(const char* first, const char* last) {
  MakeFromRange(m_begin, m_end, m_limit, first, last);
}

DLLString::DLLString(const DLLString& other) {
  MakeExact(m_begin, m_end, m_limit, other.m_begin, other.length());
}

DLLString::~DLLString() {
  TaskFree(m_begin);
  m_begin = nullptr;
}

DLLString& DLLString::operator=(const char* text) {
  Assign(text == nullptr ? "" : text, TextLength(text));
  return *this;
}

DLLString& DLLString::operator=(const DLLString& other) {
  Assign(other.m_begin, other.length());
  return *this;
}

DLLString& DLLString::operator+=(const DLLString& other) {
  Append(other.m_begin, other.length());
  return *this;
}

void DLLString::Assign(const char* text, std::size_t n) {
  AssignText(m_begin, m_end, m_limit, text, n);
}

void DLLString::Append(const char* text, std::size_t k) {
  AppendText(m_begin, m_end, m_limit, text, k);
}

// ---- DLLWString

DLLWString::DLLWString() { MakeExact<WChar>(m_begin, m_end, m_limit, nullptr, 0); }

DLLWString::DLLWString(const WChar* text) {
  MakeExact(m_begin, m_end, m_limit, text, TextLength(text));
}

DLLWString::DLLWString(const WChar* first, const WChar* last) {
  MakeFromRange(m_begin, m_end, m_limit, first, last);
}

DLLWString::DLLWString(std::size_t count, WChar unit) {
  MakeExact<WChar>(m_begin, m_end, m_limit, nullptr, count);
  for (std::size_t i = 0; i < count; ++i) m_begin[i] = unit;
}

DLLWString::DLLWString(const DLLWString& other) {
  MakeExact(m_begin, m_end, m_limit, other.m_begin, other.length());
}

DLLWString::~DLLWString() {
  TaskFree(m_begin);
  m_begin = nullptr;
}

DLLWString& DLLWString::operator=(const DLLWString& other) {
  Assign(other.m_begin, other.length());
  return *this;
}

DLLWString& DLLWString::operator+=(const DLLWString& other) {
  Append(other.m_begin, other.length());
  return *this;
}

DLLWString& DLLWString::append(std::size_t count, WChar unit) {
  if (count == 0) return *this;
  Reserve<WChar>(m_begin, m_end, m_limit, count, nullptr);
  for (std::size_t i = 0; i < count; ++i) m_end[i] = unit;
  m_end += count;
  *m_end = WChar();
  return *this;
}

DLLWString DLLWString::substr(std::size_t position, std::size_t count) const {
  std::size_t n = length();
  if (position > n) throw exception::OutOfRange();
  std::size_t rest = n - position;
  if (count > rest) count = rest;
  return DLLWString(m_begin + position, m_begin + position + count);
}

std::size_t DLLWString::find(WChar unit, std::size_t from) const noexcept {
  std::size_t n = length();
  for (std::size_t i = from; i < n; ++i) {
    if (m_begin[i] == unit) return i;
  }
  return npos;
}

void DLLWString::Assign(const WChar* text, std::size_t n) {
  AssignText(m_begin, m_end, m_limit, text, n);
}

void DLLWString::Append(const WChar* text, std::size_t k) {
  AppendText(m_begin, m_end, m_limit, text, k);
}

DLLWString operator+(const DLLWString& first, const DLLWString& second) {
  std::size_t n1 = first.length();
  std::size_t n2 = second.length();
  if (n2 > std::numeric_limits<std::size_t>::max() - n1) ThrowBadAlloc();
  DLLWString result(n1 + n2, WChar());
  if (n1 > 0) std::memcpy(&result[0], first.c_str(), n1 * sizeof(WChar));
  if (n2 > 0) std::memcpy(&result[n1], second.c_str(), n2 * sizeof(WChar));
  return result;
}

}  // namespace tl::kestrel
