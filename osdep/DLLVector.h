// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

#include "osdep/TaskAlloc.h"

namespace tl::kestrel {

/// A vector of module-safe values (DLLWString) in one block from the
/// module-safe allocator, so that any module of the process may free it. A
/// vector of capacity 0 holds no block. It grows only when full, to twice its
/// capacity plus one (0, 1, 3, 7, 15, ...); a failed push_back leaves it as it
/// was.
template <class T>
class DLLVector {
 public:
  /// An empty vector with room for `capacity` elements.
  explicit DLLVector(std::size_t capacity = 0) {
    if (capacity == 0) return;
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) ThrowBadAlloc();
    m_begin = static_cast<T*>(TaskAlloc(capacity * sizeof(T)));
    m_end = m_begin;
    m_limit = m_begin + capacity;
  }

  DLLVector(const DLLVector&) = delete;
  DLLVector& operator=(const DLLVector&) = delete;

  ~DLLVector() {
    for (T* element = m_begin; element != m_end; ++element) element->~T();
    TaskFree(m_begin);
    m_begin = m_end = m_limit = nullptr;
  }

  /// Appends a copy of `value`; on failure the vector stays as it was.
  void push_back(const T& value) {
    if (m_end == m_limit) {
      std::size_t capacity = this->capacity();
      if (capacity > (std::numeric_limits<std::size_t>::max() / sizeof(T) - 1) / 2) ThrowBadAlloc();
      // Build the grown vector aside; if any copy fails, it is destroyed and
      // this one is untouched. `value` may be one of our own elements: it is
      // still alive while the copies are made.
      DLLVector grown(2 * capacity + 1);
      for (const T* element = m_begin; element != m_end; ++element) grown.Construct(*element);
      grown.Construct(value);
      swap(grown);
      return;
    }
    Construct(value);
  }

  /// Exchanges the contents with `other`.
  void swap(DLLVector& other) noexcept {
    std::swap(m_begin, other.m_begin);
    std::swap(m_end, other.m_end);
    std::swap(m_limit, other.m_limit);
  }

  /// The number of elements.
  std::size_t size() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }
  /// How many elements fit before the vector grows.
  std::size_t capacity() const noexcept { return static_cast<std::size_t>(m_limit - m_begin); }
  /// Whether the vector has no element.
  bool empty() const noexcept { return m_end == m_begin; }

  /// The first element.
  T* begin() noexcept { return m_begin; }
  /// Past the last element.
  T* end() noexcept { return m_end; }
  /// The first element.
  const T* begin() const noexcept { return m_begin; }
  /// Past the last element.
  const T* end() const noexcept { return m_end; }

  /// No bounds check: `index` must be below size().
  T& operator[](std::size_t index) noexcept { return m_begin[index]; }
  /// The element at `index`, below size().
  const T& operator[](std::size_t index) const noexcept { return m_begin[index]; }

 private:
  /// Copy-constructs `value` at the end; the caller has made room.
  void Construct(const T& value) {
    ::new (static_cast<void*>(m_end)) T(value);
    ++m_end;
  }

  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_limit = nullptr;
};

}  // namespace tl::kestrel
