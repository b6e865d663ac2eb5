// SPDX-License-Identifier: MIT
#include "osdep/Exception.h"

namespace tl::kestrel::exception {

namespace {

// The codes are 32-bit patterns with the top bit set, answered as signed.
constexpr std::int32_t Code(std::uint32_t pattern) { return static_cast<std::int32_t>(pattern); }

}  // namespace

// Defaulted here rather than in the header, so the destructor is compiled once; under the Itanium
// C++ ABI this also anchors the vtable and type information that catching by class relies on.
Exception::~Exception() = default;
// A literal has static storage, so the pointer stays valid after the exception is destroyed.
const char* Exception::what() const noexcept { return "unspecified exception"; }
std::int32_t Exception::GetErrorCode() const { return -1; }

InvalidOperation::~InvalidOperation() = default;
const char* InvalidOperation::what() const noexcept { return "Invalid operation"; }
// The signed result is negative: 0x8ABC700E is 2327605262 unsigned and comes back as -1967362034.
std::int32_t InvalidOperation::GetErrorCode() const { return Code(0x8ABC700E); }

InvalidArgument::~InvalidArgument() = default;
const char* InvalidArgument::what() const noexcept { return "Invalid argument(s)"; }
std::int32_t InvalidArgument::GetErrorCode() const { return Code(0x8ABC700F); }

ObjectAlreadyExists::~ObjectAlreadyExists() = default;
const char* ObjectAlreadyExists::what() const noexcept { return "Object already exists"; }
std::int32_t ObjectAlreadyExists::GetErrorCode() const { return Code(0x8ABC7009); }

OutOfRange::~OutOfRange() = default;
const char* OutOfRange::what() const noexcept { return "Out of range"; }
std::int32_t OutOfRange::GetErrorCode() const { return Code(0x8ABC7007); }

UnableToConvert::~UnableToConvert() = default;
// With no GetErrorCode override beside it, a virtual call reaches the root's and gives -1; the
// class or this text tells the two apart.
const char* UnableToConvert::what() const noexcept { return "Unable to convert."; }

InvalidLocale::~InvalidLocale() = default;
const char* InvalidLocale::what() const noexcept { return "Invalid locale"; }
std::int32_t InvalidLocale::GetErrorCode() const { return Code(0x8ABC7024); }

NotFound::~NotFound() = default;
const char* NotFound::what() const noexcept { return "Not found"; }
// Reached through a reference to Exception; catching by value would slice the object and answer
// -1.
std::int32_t NotFound::GetErrorCode() const { return Code(0x8ABC7004); }

}  // namespace tl::kestrel::exception
