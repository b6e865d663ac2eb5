// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLAlloced.h"
#include "osdep/DLLString.h"
#include "osdep/DLLVector.h"

// The table of operations a small loadable module hands to the boundary test
// through its only exported function, kBoundaryEntryName.
namespace tl::kestrel::boundary {

constexpr const char* kBoundaryEntryName = "KestrelBoundaryEntry";

// What the module throws for Throw(kind).
enum ThrowKind : int {
  kThrowNotFound = 0,
  kThrowWinError = 1,        // WinError(5) stamped "osdep\\Boundary", line 17
  kThrowPosixError = 2,      // PosixError for ENOENT
  kThrowAccessDenied = 3,    // AccessDenied for u"/srv/share"
  kThrowException = 4,       // the root class itself
  kThrowUnableToConvert = 5  // from IntegerToString(1, 0), line 53
};

// Which class CatchFrom's handler names.
enum CatchAs : int { kAsNotFound = 0, kAsOSException = 1, kAsException = 2, kAsStdException = 3 };

// What a handler in the module saw.
struct CaughtReport {
  char what[160];
  std::int32_t errorCode;    // GetErrorCode, or 0 when caught as std::exception
  std::int32_t osErrorCode;  // GetOSErrorCode when the object is an OSException, else -1
  std::int32_t sourceLine;
  const char* sourceFile;
};

// An object made in one module and deleted in another.
struct Note : DLLAlloced {
  explicit Note(const DLLWString& t) : text(t) {}
  DLLWString text;
};

struct BoundaryApi {
  void (*Throw)(int kind);
  // Runs `thrower` under a handler for `catchAs` only: 1 when that handler
  // caught, 0 when the exception passed it by, -1 when nothing was thrown.
  int (*CatchFrom)(void (*thrower)(), int catchAs, CaughtReport* report);
  // Appends a copy of `text` to a vector owned by the caller.
  void (*AppendPath)(DLLVector<DLLWString>* path, const WChar* text);
  // A new Note for the caller to delete.
  Note* (*MakeNote)(const WChar* text);
};

}  // namespace tl::kestrel::boundary
