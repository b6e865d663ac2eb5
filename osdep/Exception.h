// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::exception {

/// Root of every failure the library reports. Thrown by value, caught by
/// constant reference and by class, also across module boundaries. The
/// leaves that own nothing follow it here; AccessDenied, which owns its
/// message, is in AccessDenied.h, the operating-system errors in
/// OSException.h.
class KESTREL_API Exception : public std::exception {
 public:
  /// An exception with no location.
  Exception() noexcept = default;
  /// A copy, location included.
  Exception(const Exception&) = default;
  /// Takes the other's location.
  Exception& operator=(const Exception&) = default;
  /// Destroys the exception.
  ~Exception() override;

  /// The fixed text of the failure.
  const char* what() const noexcept override;
  /// The failure's error code: -1 for the root.
  virtual std::int32_t GetErrorCode() const;

  /// Where the exception was thrown: the source file's name and the throw
  /// site's number, 0 and null unless stamped by WithLocation.
  std::int32_t GetSourceLine() const noexcept { return m_sourceLine; }
  /// The source file's name where the exception was thrown, or null.
  const char* GetSourceFile() const noexcept { return m_sourceFile; }

 private:
  template <class E>
  friend E WithLocation(E exception, const char* sourceFile, std::int32_t sourceLine);

  std::int32_t m_sourceLine = 0;
  const char* m_sourceFile = nullptr;  // static text, not owned
};

/// Returns a copy of `exception` stamped with the throw site's file and line.
/// The "line" is a fixed number that names one throw site of that file (each
/// file keeps them in one table); it is not where the site is in our source,
/// and it never changes when the code moves.
template <class E>
E WithLocation(E exception, const char* sourceFile, std::int32_t sourceLine) {
  static_assert(std::is_base_of<Exception, E>::value, "only library exceptions carry a location");
  exception.m_sourceLine = sourceLine;
  exception.m_sourceFile = sourceFile;
  return exception;
}

/// A call not allowed in the object's present state ("Invalid operation").
class KESTREL_API InvalidOperation : public Exception {
 public:
  ~InvalidOperation() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

/// An argument out of the values a call accepts.
class KESTREL_API InvalidArgument : public Exception {
 public:
  ~InvalidArgument() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

/// Something to be created exists already.
class KESTREL_API ObjectAlreadyExists : public Exception {
 public:
  ~ObjectAlreadyExists() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

/// A value outside the range of its target.
class KESTREL_API OutOfRange : public Exception {
 public:
  ~OutOfRange() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

/// Keeps the root's error code, -1.
class KESTREL_API UnableToConvert : public Exception {
 public:
  ~UnableToConvert() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
};

/// A locale setting that cannot be used.
class KESTREL_API InvalidLocale : public Exception {
 public:
  ~InvalidLocale() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

/// Raised by a host when a requested item does not exist; the library only
/// catches it.
class KESTREL_API NotFound : public Exception {
 public:
  ~NotFound() override;
  /// The fixed text of the failure.
  const char* what() const noexcept override;
  std::int32_t GetErrorCode() const override;
};

}  // namespace tl::kestrel::exception
