// SPDX-License-Identifier: MIT
// A loadable module linked to kestrel, for the boundary test: it throws and
// catches the library's exceptions and exchanges module-safe values with the
// program that loaded it. Its one exported symbol is the entry point.
#include <cerrno>
#include <cstring>
#include <exception>
#include <type_traits>

#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"
#include "osdep/IntegerToString.h"
#include "osdep/OSException.h"
#include "tests/osdep/boundary/BoundaryApi.h"
#include "tests/osdep/boundary/kestrel_boundary_export.h"

namespace tl::kestrel::boundary {
namespace {

// Gives the loading program a table of functions through which exceptions, strings and objects
// cross the module boundary in both directions. The loader looks up the entry point, receives the
// address of one constant table and calls through it. Throw sends exceptions out, while CatchFrom
// picks a handler type, runs the caller's function under it and has Fill flatten what was caught
// into a plain report.
void Throw(int kind) {
  switch (kind) {
    case kThrowNotFound:
      throw exception::NotFound();
    case kThrowWinError:
      throw exception::WithLocation(osdep::WinError(5u), "osdep\\Boundary", 17);
    case kThrowPosixError:
      // The default constructor is given no code, so errno has to be set immediately before it.
      errno = ENOENT;
      throw osdep::PosixError();
    case kThrowAccessDenied:
      throw exception::AccessDenied(DLLWString(TL_W("/srv/share")));
    case kThrowException:
      throw exception::Exception();
    case kThrowUnableToConvert:
      // The throw comes from inside this call; the break is reached only if it returns.
      osdep::IntegerToString(1, 0);
      break;
  }
}

template <class E>
void Fill(const E& e, CaughtReport* report) {
  std::strncpy(report->what, e.what(), sizeof report->what - 1);
  // strncpy adds no terminator when the text fills its 159 bytes.
  report->what[sizeof report->what - 1] = '\0';
  report->errorCode = 0;
  report->osErrorCode = -1;
  report->sourceLine = 0;
  report->sourceFile = nullptr;
  // std::exception lacks these getters, so the branch must be discarded at compile time for that
  // type.
  if constexpr (std::is_base_of<exception::Exception, E>::value) {
    report->errorCode = e.GetErrorCode();
    report->sourceLine = e.GetSourceLine();
    report->sourceFile = e.GetSourceFile();
    // E may be just the base class, so the object's runtime type decides.
    if (auto os = dynamic_cast<const osdep::OSException*>(&e)) {
      report->osErrorCode = os->GetOSErrorCode();
    }
  }
}

template <class E>
int CatchOnly(void (*thrower)(), CaughtReport* report) {
  try {
    // The inner try has a single handler, so a mismatch escapes to the outer one and gives 0 with
    // the report unfilled.
    try {
      thrower();
    } catch (const E& e) {
      Fill(e, report);
      return 1;
    }
  } catch (...) {
    return 0;
  }
  return -1;
}

int CatchFrom(void (*thrower)(), int catchAs, CaughtReport* report) {
  switch (catchAs) {
    case kAsNotFound:
      return CatchOnly<exception::NotFound>(thrower, report);
    case kAsOSException:
      return CatchOnly<osdep::OSException>(thrower, report);
    case kAsException:
      return CatchOnly<exception::Exception>(thrower, report);
    // Takes kAsStdException and any unlisted value.
    default:
      return CatchOnly<std::exception>(thrower, report);
  }
}

void AppendPath(DLLVector<DLLWString>* path, const WChar* text) {
  path->push_back(DLLWString(text));
}

Note* MakeNote(const WChar* text) { return new Note(DLLWString(text)); }

// Positional: the order must match the fields of BoundaryApi.
const BoundaryApi kApi = {&Throw, &CatchFrom, &AppendPath, &MakeNote};

}  // namespace
}  // namespace tl::kestrel::boundary

// C linkage keeps the symbol unmangled, so it matches kBoundaryEntryName; the returned pointer is
// good only while the module stays loaded.
extern "C" KESTREL_BOUNDARY_API const tl::kestrel::boundary::BoundaryApi* KestrelBoundaryEntry() {
  return &tl::kestrel::boundary::kApi;
}
