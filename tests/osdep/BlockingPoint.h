// SPDX-License-Identifier: MIT
#pragma once

// A handshake for tests that show that a thread is kept waiting, in place of
// a sleep after which nothing is expected to have happened. The thread marks
// the call that must block (Arrive just before it, Pass just after it), and
// the test waits until the thread is either past that call or asleep in it.
// Linux: asleep means the thread's state in /proc is S or D after it
// arrived; a thread that a release wakes is runnable at once, so the wait
// then lasts until it has passed. Elsewhere only the arrival is awaited.

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tl::kestrel::testsupport {

class BlockingPoint {
 public:
  // By the thread, just before the call that must block.
  void Arrive() {
#ifdef __linux__
    m_thread = static_cast<long>(::syscall(SYS_gettid));
#endif
    m_arrived.store(true);
  }
  // By the thread, once that call has returned.
  void Pass() { m_passed.store(true); }

  bool passed() const { return m_passed.load(); }

  // By the test: returns once the thread has passed, or is asleep in the call.
  void WaitUntilPassedOrBlocked() const {
    while (!m_arrived.load()) std::this_thread::yield();
#ifdef __linux__
    const std::string stat = "/proc/self/task/" + std::to_string(m_thread) + "/stat";
    while (!m_passed.load()) {
      std::ifstream in(stat);
      std::string line;
      std::getline(in, line);
      // The state follows the program name, which is in parentheses.
      const std::size_t close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size()) {
        const char state = line[close + 2];
        if ((state == 'S' || state == 'D') && !m_passed.load()) return;
      }
      std::this_thread::yield();
    }
#endif
  }

 private:
  std::atomic<bool> m_arrived{false};
  std::atomic<bool> m_passed{false};
#ifdef __linux__
  long m_thread = 0;
#endif
};

}  // namespace tl::kestrel::testsupport
