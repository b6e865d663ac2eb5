// SPDX-License-Identifier: MIT
#include "osdep/ReleaseAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "osdep/AbsTime.h"
#include "osdep/CriticalSection.h"
#include "osdep/EventLog.h"
#include "osdep/Exception.h"
#include "osdep/RegKey.h"
#include "osdep/internal/EventLogFallback.h"
#include "osdep/internal/ReleaseAssertTesting.h"
#include "osdep/path.h"
#include "osdep/platform/folders.h"
#include "osdep/platform/messagebox.h"
#include "osdep/platform/module.h"
#include "osdep/platform/thread.h"

namespace tl::kestrel::osdep {

namespace {

// The longest path the platform gives, so the log's name comes from the whole
// path; the box's text and the log's cells are cut to their own sizes.
constexpr std::uint32_t kModulePathSize = platform::kProcessFileNameSize;
constexpr std::size_t kBoxTextSize = 1000;  // terminator included
constexpr std::uint32_t kDefaultRows = 1000;
constexpr std::uint32_t kEntryPriority = 1000;
constexpr std::uint32_t kBoxFlags =
    0x201030;  // OK, exclamation, system modal, service notification

constexpr char kBoxFormat[] =
    "An unexpected condition occurred. Contact Tessaline with this information.\n"
    "    Module: %s:\n    File: %s\n    Line: %d\n\n    Message: %s\n";
constexpr char kBoxCaption[] = "Unexpected Program Condition!";

std::atomic<testing::MessageBoxPresenter> g_presenter{nullptr};
std::atomic<testing::ModuleFileNameSource> g_moduleSource{nullptr};

// The process's event log, created by the first logged assertion and used
// only under the log lock.
EventLog* g_eventLog = nullptr;
bool g_cleanupRegistered = false;
// Set once the event log is given up for the rest of the process.
std::atomic<bool> g_givenUp{false};

void DeleteEventLog() noexcept {
  ScopedLock lock(GetLogLock());
  delete g_eventLog;
  g_eventLog = nullptr;
}

// Registered on first use; runs at exit, or when this library is unloaded.
void CleanUpEventLogAtExit() { DeleteEventLog(); }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The box's text for one assertion, cut to the box's size.
void FormatBoxText(char (&text)[kBoxTextSize], const char* modulePath, const char* sourceFile,
                   std::int32_t sourceLine, const char* message) {
  std::snprintf(text, sizeof text, kBoxFormat, modulePath, OrEmpty(sourceFile),
                static_cast<int>(sourceLine), OrEmpty(message));
}

// Where an assertion can be neither shown nor logged, its text goes to
// standard error (as the box's does where no box can be shown).
void ToStandardError(const char* modulePath, const char* sourceFile, std::int32_t sourceLine,
                     const char* message) noexcept {
  char text[kBoxTextSize];
  FormatBoxText(text, modulePath, sourceFile, sourceLine, message);
  std::fprintf(stderr, "%s\n%s\n", kBoxCaption, text);
  std::fflush(stderr);
}

// The four values of one box, on the waiting caller's stack.
struct BoxRecord {
  void* owner;
  const char* text;
  const char* caption;
  std::uint32_t flags;
};

std::uint32_t ShowBoxOnWorker(void* raw) {
  const BoxRecord* record = static_cast<const BoxRecord*>(raw);
  const testing::MessageBoxPresenter presenter = g_presenter.load();
  const std::int32_t answer =
      presenter != nullptr
          ? presenter(record->owner, record->text, record->caption, record->flags)
          : platform::ShowMessageBox(record->owner, record->text, record->caption, record->flags);
  return static_cast<std::uint32_t>(answer);
}

// The program's path, a name that the file system gave, as wide text (on
// Linux its UTF-8 decoded whatever the locale, as the file system's names
// are made); false when its bytes are no such name.
bool ModulePathToWide(const char* modulePath, DLLWString& wide) {
  const std::size_t units = kestrel::platform::FileSystemNameToWide(modulePath, nullptr, 0);
  if (units == kestrel::platform::kNotAName) return false;
  const std::unique_ptr<WChar[]> buffer(new WChar[units + 1]);
  kestrel::platform::FileSystemNameToWide(modulePath, buffer.get(), units + 1);
  buffer[units] = WChar();
  wide = DLLWString(buffer.get());
  return true;
}

// The settings: mode and rows keep what they hold when the store fails.
void ReadSettings(std::uint32_t& mode, std::uint32_t& rows) {
  try {
    RegKey key(LocalMachine, DLLWString("Common\\Kestrel Shared"), true, false, nullptr, nullptr);
    TryQueryDWORD(key, DLLWString("ShowReleaseAsserts"), mode);
    if (mode == 2) TryQueryDWORD(key, DLLWString("ReleaseAssertLogFileSize"), rows);
  } catch (const std::exception&) {
  }
}

}  // namespace

void ReleaseAssert(const char* condition, const char* message, const char* sourceFile,
                   std::int32_t sourceLine) noexcept {
  (void)condition;  // accepted, not shown
  try {
    std::uint32_t mode = 0;
    std::uint32_t rows = kDefaultRows;
    ReadSettings(mode, rows);
    if (mode != 1 && mode != 2) return;

    const std::unique_ptr<char[]> buffer(new char[kModulePathSize]);
    char* const modulePath = buffer.get();
    const testing::ModuleFileNameSource source = g_moduleSource.load();
    bool exact = true;
    const std::uint32_t length =
        source != nullptr ? source(modulePath, kModulePathSize)
                          : platform::GetProcessFileName(modulePath, kModulePathSize, exact);
    modulePath[kModulePathSize - 1] = '\0';
    const bool known = length != 0 && modulePath[0] != '\0';
    if (!known) std::snprintf(modulePath, kModulePathSize, "%s", "<unknown>");

    if (mode == 1) {
      char text[kBoxTextSize];  // snprintf cuts a longer text to 999 bytes
      FormatBoxText(text, modulePath, sourceFile, sourceLine, message);
      ShowMessageBoxOnThread(nullptr, text, kBoxCaption, kBoxFlags);
      return;
    }
    // A name that the code page could not hold is not the program's: the
    // log named after it could be another program's.
    if (known && !exact) {
      eventlog::GiveUpEventLog(
          "the program's path holds a character that the system's code page lacks");
    }
    // Without the program's name there is no log to write to.
    if (known)
      LogToEventLog(message, modulePath, sourceFile, sourceLine, rows);
    else
      ToStandardError(modulePath, sourceFile, sourceLine, message);
  } catch (...) {
    // Nothing is reported about a failure of the reporting itself.
  }
}

std::int32_t ShowMessageBoxOnThread(void* owner, const char* text, const char* caption,
                                    std::uint32_t flags) noexcept {
  BoxRecord record{owner, text, caption, flags};
  std::uint32_t answer = 0;
  if (!platform::RunThreadAndWait(&ShowBoxOnWorker, &record, answer)) return 0;
  return static_cast<std::int32_t>(answer);
}

void LogToEventLog(const char* message, const char* modulePath, const char* sourceFile,
                   std::int32_t sourceLine, std::uint32_t rows) noexcept {
  ScopedLock lock(GetLogLock());
  bool written = false;
  try {
    if (g_eventLog == nullptr && !eventlog::EventLogGivenUp()) {
      const DLLWString path = GetEventLogPath(modulePath);
      if (!path.empty() && !eventlog::EventLogGivenUp()) {
        if (!g_cleanupRegistered) {
          g_cleanupRegistered = std::atexit(&CleanUpEventLogAtExit) == 0;
        }
        g_eventLog = new EventLog(path, rows, 0);
      }
    }
    if (g_eventLog != nullptr && g_eventLog->IsOpen()) {
      AbsTime now;
      {
        ScopedLock timeLock(GetTimeLock());
        now = AbsTime::Now();
      }
      written = g_eventLog->WriteEntry(now, kEntryPriority, sourceFile, sourceLine, message);
    }
  } catch (const std::exception&) {
  }
  // A log that cannot be opened or written (no permission, another user's
  // file, a full disk) must not swallow the assertion.
  if (!written) ToStandardError(OrEmpty(modulePath), sourceFile, sourceLine, message);
}

DLLWString GetEventLogPath(const char* modulePath) {
  // With a final separator: CreateDirectories makes the folders before it.
  const DLLWString publicFolder = GetPublicAppDataFolder();
  const DLLWString folder =
      JoinPath(JoinPath(JoinPath(publicFolder, DLLWString("Kestrel")), DLLWString("Error Logs")),
               DLLWString());
  // The public folder and the folders below it are the log's road: any user
  // may create in the public folder's parent, so each is checked before it
  // is followed. The folders above are the machine's.
  std::size_t roadStart = publicFolder.length();
  const WChar separator = NativePathStyle == PathStyle::Windows ? WChar('\\') : WChar('/');
  while (roadStart > 1 && publicFolder[roadStart - 1] == separator) --roadStart;
  // A folder or program name that no file name here can hold is not
  // replaced by another.
  DLLWString program;
  if (!ModulePathToWide(modulePath, program)) {
    DLLString why("the program's path ");
    why += DLLString(OrEmpty(modulePath));
    why += DLLString(" is no file name in this system's encoding");
    eventlog::GiveUpEventLog(why.c_str());
    return DLLWString();
  }
  if (!kestrel::platform::CanNameFile(folder.c_str())) {
    DLLString why(folder);
    why += DLLString(" cannot be named in the file system");
    eventlog::GiveUpEventLog(why.c_str());
    return DLLWString();
  }
  try {
    CreateDirectories(folder.c_str(), roadStart);
  } catch (const exception::ObjectAlreadyExists&) {
  } catch (const exception::UntrustedFolder& refused) {
    // Another user could redirect or replace the log there: it is not
    // followed, for the rest of the process.
    DLLString why(refused.GetPath());
    why += DLLString(" ");
    why += DLLString(refused.GetReason());
    eventlog::GiveUpEventLog(why.c_str());
    throw;
  }
  return JoinPath(folder, GetEventLogFileName(modulePath));
}

DLLWString GetEventLogFileName(const char* modulePath) {
  // The path as the file system names it; bytes that are no such name are
  // read in the default code page (GetEventLogPath refuses them).
  DLLWString path;
  if (!ModulePathToWide(modulePath, path)) path = DLLWString(OrEmpty(modulePath));
  const DLLWString name = FileNamePart(path);
  const std::size_t dot = name.find(static_cast<WChar>('.'));
  const DLLWString stem = dot == DLLWString::npos ? name : name.substr(0, dot);
  return stem + DLLWString(".html");
}

namespace eventlog {

void GiveUpEventLog(const char* why) noexcept {
  bool expected = false;
  if (!g_givenUp.compare_exchange_strong(expected, true)) return;
  std::fprintf(stderr, "Kestrel: the event log is not used: %s; entries go to standard error\n",
               OrEmpty(why));
  std::fflush(stderr);
}

bool EventLogGivenUp() noexcept { return g_givenUp.load(); }

}  // namespace eventlog

#ifdef KESTREL_TESTING
namespace testing {

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) noexcept {
  return g_presenter.exchange(presenter);
}

ModuleFileNameSource SetModuleFileNameSource(ModuleFileNameSource source) noexcept {
  return g_moduleSource.exchange(source);
}

void ResetProcessEventLog() noexcept {
  DeleteEventLog();
  g_givenUp.store(false);
}

}  // namespace testing
#endif

}  // namespace tl::kestrel::osdep
