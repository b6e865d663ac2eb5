// SPDX-License-Identifier: MIT
#include "osdep/CriticalSection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "BlockingPoint.h"

namespace tl::kestrel::osdep {
namespace {

// Starts a thread that takes `section` and records that it got it.
class Contender {
 public:
  explicit Contender(CriticalSection& section)
      : m_thread([this, &section] {
          m_point.Arrive();
          ScopedLock hold(section);
          m_point.Pass();
        }) {}
  ~Contender() {
    if (m_thread.joinable()) m_thread.join();
  }
  bool entered() const { return m_point.passed(); }
  // Returns once the thread holds the section, or waits for it.
  void WaitUntilEnteredOrBlocked() const { m_point.WaitUntilPassedOrBlocked(); }
  void Join() { m_thread.join(); }

 private:
  testsupport::BlockingPoint m_point;
  std::thread m_thread;
};

TEST(CriticalSectionTest, HolderMayEnterAgainAndOthersWaitForTheLastLeave) {
  CriticalSection section;
  section.Enter();
  section.Enter();
  Contender first(section);
  first.WaitUntilEnteredOrBlocked();
  EXPECT_FALSE(first.entered());
  section.Leave();
  // One entry is still held: the waiting thread stays asleep, and one that
  // comes now waits too.
  Contender second(section);
  first.WaitUntilEnteredOrBlocked();
  second.WaitUntilEnteredOrBlocked();
  EXPECT_FALSE(first.entered()) << "one entry is still held";
  EXPECT_FALSE(second.entered()) << "one entry is still held";
  section.Leave();
  first.Join();
  second.Join();
  EXPECT_TRUE(first.entered());
  EXPECT_TRUE(second.entered());
}

TEST(CriticalSectionTest, ScopedLockLeavesOnAnException) {
  CriticalSection section;
  try {
    ScopedLock hold(section);
    throw std::runtime_error("leave early");
  } catch (const std::runtime_error&) {
  }
  Contender other(section);
  other.Join();
  EXPECT_TRUE(other.entered());
}

TEST(CriticalSectionTest, ProcessLocksAreTwoLastingLocks) {
  CriticalSection& log = GetLogLock();
  CriticalSection& time = GetTimeLock();
  EXPECT_NE(&log, &time);
  EXPECT_EQ(&log, &GetLogLock());
  EXPECT_EQ(&time, &GetTimeLock());
  ScopedLock holdLog(log);
  ScopedLock holdLogAgain(log);
  Contender timeUser(time);  // the other lock is free meanwhile
  timeUser.Join();
  EXPECT_TRUE(timeUser.entered());
}

TEST(CriticalSectionConcurrencyTest, ExcludesOtherThreads) {
  CriticalSection section;
  long counter = 0;  // unguarded but for the lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ScopedLock hold(section);
        ScopedLock again(section);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(80000, counter);
}

}  // namespace
}  // namespace tl::kestrel::osdep
