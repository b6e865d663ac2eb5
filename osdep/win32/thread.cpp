// SPDX-License-Identifier: MIT
// Only Windows code belongs in this file.
//
// One worker thread that the caller waits for: _beginthreadex with the
// default security and stack size, running at once; WaitForSingleObject
// without a time limit; the procedure's result read back as the thread's
// exit code with GetExitCodeThread.
#include "osdep/platform/thread.h"

#include <process.h>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::osdep::platform {

namespace {

struct Call {
  ThreadProc proc;
  void* argument;
};

unsigned __stdcall Trampoline(void* raw) {
  const Call* call = static_cast<const Call*>(raw);
  return call->proc(call->argument);
}

}  // namespace

bool RunThreadAndWait(ThreadProc proc, void* argument, std::uint32_t& exitCode) noexcept {
  Call call{proc, argument};  // lives on this stack until the wait ends
  const std::uintptr_t started = ::_beginthreadex(nullptr, 0, &Trampoline, &call, 0, nullptr);
  if (started == 0) return false;
  const HANDLE thread = reinterpret_cast<HANDLE>(started);
  ::WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  ::GetExitCodeThread(thread, &code);
  ::CloseHandle(thread);
  exitCode = code;
  return true;
}

}  // namespace tl::kestrel::osdep::platform
