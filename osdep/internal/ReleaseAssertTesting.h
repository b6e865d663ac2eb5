// SPDX-License-Identifier: MIT
#pragma once

// Seams of the release assertions, for tests only. Each setter returns the
// previous value; null restores the platform's own behaviour.

#include <cstdint>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep::testing {

// Stands in for the platform's message box; called on the worker thread with
// the arguments of ShowMessageBoxOnThread, its result is the box's answer.
using MessageBoxPresenter = std::int32_t (*)(void* owner, const char* text, const char* caption,
                                             std::uint32_t flags);
KESTREL_TESTING_API MessageBoxPresenter
SetMessageBoxPresenter(MessageBoxPresenter presenter) noexcept;

// Stands in for the process's module file name: fills `buffer` of `size`
// bytes and returns the length, or 0 when no name can be had.
using ModuleFileNameSource = std::uint32_t (*)(char* buffer, std::uint32_t size);
KESTREL_TESTING_API ModuleFileNameSource
SetModuleFileNameSource(ModuleFileNameSource source) noexcept;

// Closes and forgets the process's event log (under the log lock), and
// takes back a giving up of the log, so that the next logged assertion
// creates it anew with its own row count, as in a new process.
KESTREL_TESTING_API void ResetProcessEventLog() noexcept;

}  // namespace tl::kestrel::osdep::testing
