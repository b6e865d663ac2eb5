// SPDX-License-Identifier: MIT
#include "osdep/AccessDenied.h"
#include "osdep/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "OsServicesSupport.h"
#include "osdep/OSException.h"
#include "osdep/platform/error.h"
#include "osdep/testing/FailAllocation.h"

namespace tl::kestrel {
namespace {

using exception::Exception;
using osdep::OSException;
using osdep::PosixError;
using osdep::WinError;
using testsupport::ExpectSystemText;

constexpr std::int32_t Code(std::uint32_t pattern) { return static_cast<std::int32_t>(pattern); }

// Throws `e` and checks that it is caught as each of its bases.
template <class E>
void ExpectCaughtAsBases(const E& e) {
  try {
    throw e;
  } catch (const Exception& caught) {
    EXPECT_STREQ(e.what(), caught.what());
    EXPECT_EQ(e.GetErrorCode(), caught.GetErrorCode());
  }
  try {
    throw e;
  } catch (const std::exception& caught) {
    EXPECT_STREQ(e.what(), caught.what());
  }
}

TEST(ExceptionTest, PlainClassesAnswerTheirTextAndCode) {
  struct Row {
    const char* name;
    std::function<void()> raise;
    const char* what;
    std::int32_t code;
  } rows[] = {
      {"Exception", [] { throw Exception(); }, "unspecified exception", -1},
      {"InvalidOperation", [] { throw exception::InvalidOperation(); }, "Invalid operation",
       Code(0x8ABC700E)},
      {"InvalidArgument", [] { throw exception::InvalidArgument(); }, "Invalid argument(s)",
       Code(0x8ABC700F)},
      {"ObjectAlreadyExists", [] { throw exception::ObjectAlreadyExists(); },
       "Object already exists", Code(0x8ABC7009)},
      {"OutOfRange", [] { throw exception::OutOfRange(); }, "Out of range", Code(0x8ABC7007)},
      {"UnableToConvert", [] { throw exception::UnableToConvert(); }, "Unable to convert.", -1},
      {"InvalidLocale", [] { throw exception::InvalidLocale(); }, "Invalid locale",
       Code(0x8ABC7024)},
      {"NotFound", [] { throw exception::NotFound(); }, "Not found", Code(0x8ABC7004)},
      {"OSException", [] { throw OSException(); }, "Unknown error", 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.raise();
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(row.what, e.what());
      EXPECT_EQ(row.code, e.GetErrorCode());
      EXPECT_EQ(0, e.GetSourceLine());
      EXPECT_EQ(nullptr, e.GetSourceFile());
    }
  }
  EXPECT_LT(Code(0x8ABC7007), 0);  // the patterns are answered as negative numbers
}

TEST(ExceptionTest, AccessDeniedCarriesThePath) {
  exception::AccessDenied denied(DLLWString(TL_W("/var/tmp/Error Logs")));
  EXPECT_STREQ("Access denied: /var/tmp/Error Logs", denied.what());
  EXPECT_EQ(Code(0x8ABC7019), denied.GetErrorCode());

  exception::AccessDenied empty{DLLWString()};
  EXPECT_STREQ("Access denied: ", empty.what());

  exception::AccessDenied copy(denied);
  EXPECT_STREQ(denied.what(), copy.what());
  EXPECT_NE(denied.what(), copy.what());  // a deep copy, not a shared buffer
  ExpectCaughtAsBases(denied);
}

TEST(ExceptionTest, WithLocationStampsACopy) {
  const exception::InvalidArgument plain;
  auto stamped = exception::WithLocation(plain, "osdep\\path", 118);
  EXPECT_EQ(118, stamped.GetSourceLine());
  EXPECT_STREQ("osdep\\path", stamped.GetSourceFile());
  EXPECT_EQ(0, plain.GetSourceLine());
  try {
    throw exception::WithLocation(WinError(DLLString("library not loaded"), 9999),
                                  "osdep\\SharedLibrary", 71);
  } catch (const OSException& e) {
    EXPECT_STREQ("library not loaded", e.what());
    EXPECT_EQ(9999, e.GetOSErrorCode());
    EXPECT_EQ(42, e.GetErrorCode());
    EXPECT_EQ(71, e.GetSourceLine());
    EXPECT_STREQ("osdep\\SharedLibrary", e.GetSourceFile());
  }
  try {
    throw exception::WithLocation(exception::AccessDenied(DLLWString(TL_W("C:\\x"))), "osdep\\path",
                                  90);
  } catch (const Exception& e) {
    EXPECT_STREQ("Access denied: C:\\x", e.what());
    EXPECT_EQ(90, e.GetSourceLine());
  }
}

TEST(ExceptionTest, WinErrorMapsWindowsNumbers) {
  struct Row {
    std::uint32_t number;
    std::int32_t code;
  } rows[] = {
      {0, 0},  {2, 7},    {3, 7},     {15, 7},  {4, 11},    {5, Code(0x80070005)},
      {6, 1},  {87, 1},   {8, 2},     {14, 2},  {11, 23},   {16, 8},
      {19, 8}, {32, 8},   {33, 8},    {20, 37}, {23, -508}, {38, 4},
      {39, 9}, {80, -98}, {1000, 42}, {53, 42}, {126, 42},  {0xFFFFFFFF, 42},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    WinError e(row.number);
    EXPECT_EQ(row.code, e.GetErrorCode());
    EXPECT_EQ(static_cast<std::int32_t>(row.number), e.GetOSErrorCode());
    EXPECT_EQ(row.code,
              WinError(DLLString("given"), static_cast<std::int32_t>(row.number)).GetErrorCode());
  }
}

TEST(ExceptionTest, WinErrorTakesTheTrimmedSystemText) {
  struct Row {
    std::uint32_t number;
    const char* what;
  } rows[] = {
      {2, "The system cannot find the file specified"},
      {3, "The system cannot find the path specified"},
      {5, "Access is denied"},
      {53, "The network path was not found"},
      {87, "The parameter is incorrect"},
      {126, "The specified module could not be found"},
      {127, "The specified procedure could not be found"},
      {1009, "The configuration registry database is corrupt"},
      {0, "The operation completed successfully"},
      // Raised by the registry and locale stand-ins as well.
      {6, "The handle is invalid"},
      {8, "Not enough memory resources are available to process this command"},
      {14, "Not enough memory resources are available to complete this operation"},
      {122, "The data area passed to a system call is too small"},
      {234, "More data is available"},
      {1004, "Invalid flags"},
      {1016,
       "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
       "read in, or write out, or flush, one of the files that contain the system's image of the "
       "registry"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    ExpectSystemText(row.what, WinError(row.number).what());
  }
  EXPECT_STREQ("Unknown error", WinError(424242u).what());  // the system has no text for it
  EXPECT_STREQ("kept as given.\r\n", WinError(DLLString("kept as given.\r\n"), 5).what());
}

TEST(ExceptionTest, SystemTextTrimmingRule) {
  struct Row {
    std::string text;
    std::string kept;
  } rows[] = {
      {"Access is denied.\r\n", "Access is denied"},
      {"no carriage return", "no carriage return"},
      {"two lines.\r\nsecond.\r\n", "two lines"},
      {"x.\r", "x"},
      {"\r\n", ""},  // nothing in front of the carriage return to drop
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::size_t kept = platform::TrimmedSystemTextLength(row.text.data(), row.text.size());
    EXPECT_EQ(row.kept, row.text.substr(0, kept));
  }
}

TEST(ExceptionTest, WinErrorDefaultTakesTheThreadsLastError) {
  platform::SetLastErrorCode(5);
  WinError denied;
  EXPECT_EQ(5, denied.GetOSErrorCode());
  ExpectSystemText("Access is denied", denied.what());
  EXPECT_EQ(Code(0x80070005), denied.GetErrorCode());

  platform::SetLastErrorCode(31337);
  WinError unknown;
  EXPECT_EQ(31337, unknown.GetOSErrorCode());
  EXPECT_STREQ("Unknown error", unknown.what());
  platform::SetLastErrorCode(0);
}

TEST(ExceptionTest, PosixErrorTakesErrno) {
  struct Row {
    int error;
    std::int32_t code;
  } rows[] = {{0, 0}, {ENOENT, 7}, {EACCES, 42}, {EEXIST, 42}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    std::string expected = std::strerror(row.error);
    errno = row.error;
    PosixError e;
    EXPECT_EQ(row.error, e.GetOSErrorCode());
    EXPECT_EQ(row.code, e.GetErrorCode());
    EXPECT_EQ(expected, e.what());
  }
}

TEST(ExceptionTest, OSErrorsAreCaughtByEveryBaseAndCopiedDeeply) {
  errno = ENOENT;
  PosixError posix;
  WinError win(2u);
  ExpectCaughtAsBases(posix);
  ExpectCaughtAsBases(win);
  try {
    throw exception::WithLocation(win, "osdep\\RegKey", 211);
  } catch (const OSException& e) {
    EXPECT_EQ(2, e.GetOSErrorCode());
    EXPECT_EQ(7, e.GetErrorCode());
    EXPECT_EQ(211, e.GetSourceLine());
    EXPECT_STREQ("osdep\\RegKey", e.GetSourceFile());
  }
  WinError copy(win);
  EXPECT_STREQ(win.what(), copy.what());
  EXPECT_NE(win.what(), copy.what());
  OSException given(DLLString("given text"), -7);
  OSException givenCopy(given);
  EXPECT_STREQ("given text", givenCopy.what());
  EXPECT_EQ(-7, givenCopy.GetOSErrorCode());
  EXPECT_NE(given.what(), givenCopy.what());
}

TEST(ExceptionTest, MessageAllocationFailureRaisesBadAllocation) {
  using testing::AllocationFailureScope;
  {
    AllocationFailureScope refuse(1);
    try {
      WinError e(5u);
      FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
      EXPECT_STREQ("bad allocation", e.what());
    }
  }
  {
    AllocationFailureScope refuse(1);
    EXPECT_THROW(OSException(), std::bad_alloc);
  }
  // Refusing every allocation from the n-th on makes building the message
  // fail wherever it stands, for each n up to the last allocation it makes.
  DLLWString path(TL_W("/some/path"));
  for (std::uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    AllocationFailureScope refuse(n, 100);
    EXPECT_THROW(exception::AccessDenied{path}, std::bad_alloc);
  }
  EXPECT_STREQ("Access denied: /some/path", exception::AccessDenied(path).what());
}

}  // namespace
}  // namespace tl::kestrel
