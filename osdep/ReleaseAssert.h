// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"
#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

/// Reports a condition that must not happen in a shipped build: nothing, a
/// message box or an event log row, as the machine's settings say. Never throws
/// and never stops the program; the caller goes on with its own fallback.
///
/// Settings, read afresh on every call from
/// HKEY_LOCAL_MACHINE\Software\Tessaline\Common\Kestrel Shared:
///   "ShowReleaseAsserts"        0 (default) or any value but 1 and 2: nothing;
///                               1: message box; 2: event log
///   "ReleaseAssertLogFileSize"  rows of the event log (default 1000; the
///                               first logged assertion's value stays in force)
KESTREL_API void ReleaseAssert(const char* condition, const char* message, const char* sourceFile,
                               std::int32_t sourceLine) noexcept;

/// Shows a message box on a worker thread and blocks the caller until it is
/// closed; returns the button pressed, or 0 when no thread could be started
/// (then nothing is shown). The arguments are those of the platform's box.
KESTREL_API std::int32_t ShowMessageBoxOnThread(void* owner, const char* text, const char* caption,
                                                std::uint32_t flags) noexcept;

/// Appends one entry (now, priority 1000, the source file and line, the
/// message) to the process's event log, creating the log on first use with
/// `rows` rows at GetEventLogPath(modulePath). Runs under the log lock;
/// swallows every library and system failure. When the entry cannot be
/// written (no log path, no permission, a full disk) the box's text goes to
/// standard error instead, after the caption.
KESTREL_API void LogToEventLog(const char* message, const char* modulePath, const char* sourceFile,
                               std::int32_t sourceLine, std::uint32_t rows) noexcept;

/// The log file's full path: the public application-data folder, then
/// "Kestrel" and "Error Logs" joined in the native path style, then
/// GetEventLogFileName.
/// Creates the folder with its missing parents; throws what that throws,
/// except ObjectAlreadyExists. Where the road to it is not to be trusted
/// (UntrustedFolder, see path.h) or a name cannot be given to the file
/// system as it is, the event log is given up for the process with a line on
/// standard error saying why; the latter gives empty text.
KESTREL_API DLLWString GetEventLogPath(const char* modulePath);

/// The file-name part of `modulePath` up to its first ".", then ".html":
/// host.exe gives host.html, my.tool.exe my.html, host host.html. The path is
/// read as the file system's names are (UTF-8 on Linux whatever the locale).
KESTREL_API DLLWString GetEventLogFileName(const char* modulePath);

}  // namespace tl::kestrel::osdep
