// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>

#include "osdep/DLLAlloced.h"

namespace tl::kestrel {

/// Reference counting shared by every interface that crosses a module
/// boundary. No destructor slot: an object is deleted only by its own Release.
class IRefCounted {
 public:
  /// Takes one more reference.
  virtual void AddRef() = 0;
  /// Gives one reference back; the last deletes the object.
  virtual void Release() = 0;

 protected:
  ~IRefCounted() = default;
};

/// Ties an interface to reference counting; adds nothing.
template <class Interface>
class RefCountedInterface : public IRefCounted {
 protected:
  ~RefCountedInterface() = default;
};

/// Holds the count of an object that any thread may reference. Its virtual
/// destructor is how Release reaches and deletes the whole object, and its
/// memory comes from the module-safe allocator.
struct RefCountedThreadSafePolicy : DLLAlloced {
  RefCountedThreadSafePolicy() = default;
  RefCountedThreadSafePolicy(const RefCountedThreadSafePolicy&) = delete;
  RefCountedThreadSafePolicy& operator=(const RefCountedThreadSafePolicy&) = delete;
  virtual ~RefCountedThreadSafePolicy() = default;

  /// Atomic increment and decrement; each returns the new count.
  std::int32_t Increment() noexcept { return ++m_count; }
  /// Takes one off the count.
  std::int32_t Decrement() noexcept { return --m_count; }
  /// The count now.
  std::int32_t GetCount() const noexcept { return m_count.load(); }

 private:
  std::atomic<std::int32_t> m_count{0};
};
static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t),
              "the count keeps the size of a 32-bit integer");

/// Implements AddRef and Release of `Interface` over `Policy`; every other
/// operation of the interface stays pure.
template <class Interface, class Policy>
class RefCountedImplementation : public Interface, public Policy {
 public:
  /// Takes one more reference.
  void AddRef() override { Policy::Increment(); }
  /// Gives one reference back; the last deletes the object.
  void Release() override {
    if (Policy::Decrement() == 0) {
      // Deleting through the policy runs the whole destructor chain and hands
      // the memory back to the allocator it came from.
      delete static_cast<Policy*>(this);
    }
  }
};

}  // namespace tl::kestrel
