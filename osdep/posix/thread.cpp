// SPDX-License-Identifier: MIT
// Only Linux and other posix code belongs in this file.

#include "osdep/platform/thread.h"

#include <pthread.h>

namespace tl::kestrel::osdep::platform {

namespace {

struct Call {
  ThreadProc proc;
  void* argument;
  std::uint32_t result;
};

void* Trampoline(void* raw) {
  Call* call = static_cast<Call*>(raw);
  call->result = call->proc(call->argument);
  return nullptr;
}

}  // namespace

bool RunThreadAndWait(ThreadProc proc, void* argument, std::uint32_t& exitCode) noexcept {
  Call call{proc, argument, 0};
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, &Trampoline, &call) != 0) return false;
  ::pthread_join(thread, nullptr);  // waits without a time limit
  exitCode = call.result;
  return true;
}

}  // namespace tl::kestrel::osdep::platform
