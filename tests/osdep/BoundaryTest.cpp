// SPDX-License-Identifier: MIT
// Exceptions and module-safe values crossing into and out of a separately
// built module loaded at run time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/testing/FailAllocation.h"
#include "tests/osdep/boundary/BoundaryApi.h"

#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#else
#include <dlfcn.h>
#endif

namespace tl::kestrel::boundary {
namespace {

using WText = std::basic_string<WChar>;

using exception::Exception;
using osdep::OSException;

// The module is loaded once for the whole suite, and the tests reach it only through the function
// table in s_api. A failed load or lookup leaves a null in one of the two statics, which SetUp
// reports in each test before its body can use the table.
class BoundaryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef _WIN32
    s_handle = ::LoadLibraryA(TL_BOUNDARY_MODULE);
    if (s_handle == nullptr) return;
    // Through void (*)(): the generic function pointer type, which converts
    // to any other without a warning.
    auto entry = reinterpret_cast<const BoundaryApi* (*)()>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(static_cast<HMODULE>(s_handle), kBoundaryEntryName)));
#else
    // RTLD_NOW resolves the module's undefined symbols during the load, so a missing one gives a
    // null handle here and not an error at some later call. RTLD_LOCAL keeps the module's symbols
    // out of the lookups of libraries loaded afterwards.
    s_handle = dlopen(TL_BOUNDARY_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (s_handle == nullptr) return;
    auto entry = reinterpret_cast<const BoundaryApi* (*)()>(dlsym(s_handle, kBoundaryEntryName));
#endif
    if (entry != nullptr) s_api = entry();
  }

  static void TearDownTestSuite() {
    // The table came from the module, so the pointer is dropped before the module is unloaded.
    s_api = nullptr;
    if (s_handle == nullptr) return;
#ifdef _WIN32
    ::FreeLibrary(static_cast<HMODULE>(s_handle));
#else
    dlclose(s_handle);
#endif
    s_handle = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. The handle is checked first, so
    // that a module that did not load is not reported as a missing entry point.
    ASSERT_NE(nullptr, s_handle) << "cannot load " << TL_BOUNDARY_MODULE;
    ASSERT_NE(nullptr, s_api) << "no entry point " << kBoundaryEntryName;
  }

  static void* s_handle;
  static const BoundaryApi* s_api;
};

void* BoundaryTest::s_handle = nullptr;
const BoundaryApi* BoundaryTest::s_api = nullptr;

// What one kind of exception must look like on the catching side, whichever side threw it. A
// sourceLine of 0 with a null sourceFile means that no location was attached.
struct Expected {
  const char* what;
  std::int32_t errorCode;
  std::int32_t osErrorCode;  // -1: not an OSException
  std::int32_t sourceLine;
  const char* sourceFile;
  bool isNotFound;
  bool isOSException;
};

struct KindRow {
  int kind;
  Expected expected;
};

// Both directions are checked against this table, so a new kind needs a row here and a matching
// case in ThrowHere. The casts are needed because values such as 0x80070005 do not fit a positive
// int32_t; its low 16 bits are the Windows error 5 in the next column.
const KindRow kKinds[] = {
    {kThrowNotFound,
     {"Not found", static_cast<std::int32_t>(0x8ABC7004u), -1, 0, nullptr, true, false}},
    {kThrowWinError,
     {nullptr, static_cast<std::int32_t>(0x80070005u), 5, 17, "osdep\\Boundary", false, true}},
    {kThrowPosixError, {nullptr, 7, ENOENT, 0, nullptr, false, true}},
    {kThrowAccessDenied,
     {"Access denied: /srv/share", static_cast<std::int32_t>(0x8ABC7019u), -1, 0, nullptr, false,
      false}},
    {kThrowException, {"unspecified exception", -1, -1, 0, nullptr, false, false}},
    {kThrowUnableToConvert,
     {"Unable to convert.", -1, -1, 53, "osdep\\IntegerToString", false, false}},
};

// Null stands for the system's own text, taken from the matching error here.
std::string ExpectedWhat(const Expected& e) {
  if (e.what != nullptr) return e.what;
  // Only two rows have no text of their own, and their system codes tell them apart: ENOENT takes
  // the C library's text, and 5 goes on to WinError.
  if (e.osErrorCode == ENOENT) return std::strerror(ENOENT);
  return osdep::WinError(static_cast<std::uint32_t>(e.osErrorCode)).what();
}

// Takes the base class, so that each handler can pass what it caught. Texts are compared by
// content, since equal literals in the program and the module may have different addresses.
void CheckFields(const Exception& e, const Expected& expected) {
  EXPECT_EQ(ExpectedWhat(expected), e.what());
  EXPECT_EQ(expected.errorCode, e.GetErrorCode());
  EXPECT_EQ(expected.sourceLine, e.GetSourceLine());
  if (expected.sourceFile == nullptr) {
    EXPECT_EQ(nullptr, e.GetSourceFile());
  } else {
    EXPECT_STREQ(expected.sourceFile, e.GetSourceFile());
  }
}

TEST_F(BoundaryTest, ModuleThrowsAndProgramCatchesByClass) {
  for (const KindRow& row : kKinds) {
    SCOPED_TRACE(row.kind);
    const Expected& expected = row.expected;
    // The handlers run from derived to base because the first match wins. A NotFound whose class
    // was not recognised across the boundary would fall through to the Exception handler and fail
    // its EXPECT_FALSE.
    try {
      s_api->Throw(row.kind);
      ADD_FAILURE() << "nothing thrown";
    } catch (const exception::NotFound& e) {
      EXPECT_TRUE(expected.isNotFound);
      CheckFields(e, expected);
    } catch (const OSException& e) {
      EXPECT_TRUE(expected.isOSException);
      EXPECT_EQ(expected.osErrorCode, e.GetOSErrorCode());
      CheckFields(e, expected);
    } catch (const Exception& e) {
      EXPECT_FALSE(expected.isNotFound || expected.isOSException);
      CheckFields(e, expected);
    }
    // Thrown a second time, since one throw enters only one of the handlers: here the standard
    // base class must match too, with its text intact.
    try {
      s_api->Throw(row.kind);
    } catch (const std::exception& e) {
      EXPECT_EQ(ExpectedWhat(expected), e.what());
    }
  }
}

// Throwers the module calls back; each throws in this program.
int g_kind = 0;
// The module calls this through a plain function pointer without arguments, so the kind travels in
// g_kind, which must be set before CatchFrom.
void ThrowHere() {
  switch (g_kind) {
    case kThrowNotFound:
      throw exception::NotFound();
    case kThrowWinError:
      throw exception::WithLocation(osdep::WinError(5u), "osdep\\Boundary", 17);
    case kThrowPosixError:
      // PosixError is given no code, so the error reaches it through errno, set directly before.
      errno = ENOENT;
      throw osdep::PosixError();
    case kThrowAccessDenied:
      throw exception::AccessDenied(DLLWString(TL_W("/srv/share")));
    case kThrowException:
      throw Exception();
    // Serves kThrowUnableToConvert, the one kind in kKinds without a case above.
    default:
      throw exception::WithLocation(exception::UnableToConvert(), "osdep\\IntegerToString", 53);
  }
}

void ThrowBadAlloc() { throw std::bad_alloc(); }

TEST_F(BoundaryTest, ProgramThrowsAndModuleCatchesByClass) {
  for (const KindRow& row : kKinds) {
    SCOPED_TRACE(row.kind);
    const Expected& expected = row.expected;
    g_kind = row.kind;
    // Each kind is tried against four classes. NotFound, for example, must give 1, 0, 1, 1: it is
    // no OSException, but both bases match.
    struct Handler {
      int catchAs;
      bool matches;
    } handlers[] = {
        {kAsNotFound, expected.isNotFound},
        {kAsOSException, expected.isOSException},
        {kAsException, true},
        {kAsStdException, true},
    };
    for (const Handler& handler : handlers) {
      SCOPED_TRACE(handler.catchAs);
      // Cleared for each attempt, so that fields left from an earlier catch cannot satisfy the
      // checks.
      CaughtReport report{};
      int result = s_api->CatchFrom(&ThrowHere, handler.catchAs, &report);
      EXPECT_EQ(handler.matches ? 1 : 0, result);
      if (result != 1) continue;
      EXPECT_EQ(ExpectedWhat(expected), report.what);
      // std::exception offers only what(), so the other fields are not compared for it.
      if (handler.catchAs == kAsStdException) continue;
      EXPECT_EQ(expected.errorCode, report.errorCode);
      EXPECT_EQ(expected.osErrorCode, report.osErrorCode);
      EXPECT_EQ(expected.sourceLine, report.sourceLine);
      if (expected.sourceFile == nullptr) {
        EXPECT_EQ(nullptr, report.sourceFile);
      } else {
        EXPECT_STREQ(expected.sourceFile, report.sourceFile);
      }
    }
  }
  CaughtReport report{};
  // bad_alloc is a standard exception but not one of this library's, so it must get past the first
  // handler and be caught by the second.
  EXPECT_EQ(0, s_api->CatchFrom(&ThrowBadAlloc, kAsException, &report));
  EXPECT_EQ(1, s_api->CatchFrom(&ThrowBadAlloc, kAsStdException, &report));
}

TEST_F(BoundaryTest, ModuleSafeValuesCrossBothWays) {
  {
    DLLVector<DLLWString> path;
    s_api->AppendPath(&path, TL_W("Initial Value"));  // the module grows our vector
    s_api->AppendPath(&path, TL_W("Second"));
    path.push_back(DLLWString(TL_W("Third")));  // and we grow what it allocated
    ASSERT_EQ(3u, path.size());
    // Capacity goes 0, 1, 3 with the module's two appends, so the third string fits without
    // another growth.
    EXPECT_EQ(3u, path.capacity());
    EXPECT_EQ(WText(TL_W("Initial Value")), WText(path[0].begin(), path[0].end()));
    EXPECT_EQ(WText(TL_W("Second")), WText(path[1].begin(), path[1].end()));
  }  // freed here, in this program
  Note* note = s_api->MakeNote(TL_W("made in the module"));
  ASSERT_NE(nullptr, note);
  EXPECT_EQ(WText(TL_W("made in the module")), WText(note->text.begin(), note->text.end()));
  note->text += DLLWString(TL_W(", grown here"));
  // The caller owns the note: an object allocated in the module is destroyed and freed by this
  // program, after its text was grown here.
  delete note;
}

TEST_F(BoundaryTest, AllocatorStateIsSharedWithTheModule) {
  // The failure seam armed here refuses the module's allocation: one
  // allocator, one copy of its state, in the process.
  DLLVector<DLLWString> path;
  // Declared after the vector, so the seam is disarmed before the vector is destroyed.
  testing::AllocationFailureScope refuse(1);
  EXPECT_THROW(s_api->AppendPath(&path, TL_W("refused")), std::bad_alloc);
  EXPECT_EQ(0u, path.size());
}

}  // namespace
}  // namespace tl::kestrel::boundary
