// SPDX-License-Identifier: MIT
#pragma once

// The event log's way out: where the log cannot be used safely, the
// process's entries go to standard error instead.
namespace tl::kestrel::osdep::eventlog {

// Gives up the event log for the rest of the process and says why, once:
// the first call prints one line on standard error,
//   "Kestrel: the event log is not used: <why>; entries go to standard error"
// and marks the process; later calls print nothing (the first reason stands).
// Thread-safe, never throws. `why` is plain text without a line end, e.g.
// "/var/tmp/Tessaline is writable by every user and not sticky".
void GiveUpEventLog(const char* why) noexcept;

// True once GiveUpEventLog was called in this process.
bool EventLogGivenUp() noexcept;

}  // namespace tl::kestrel::osdep::eventlog
