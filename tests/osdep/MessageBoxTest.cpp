// SPDX-License-Identifier: MIT
// The release assertions' box on Linux: the helper program beside
// libkestrel when there is a display, standard error when there is none. On
// Windows: the system's box, or standard error where the process has no
// desktop.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#ifdef _WIN32
#include <atomic>
#include <thread>

#include "osdep/win32/WindowsSupport.h"
#endif

#include "osdep/ReleaseAssert.h"
#include "osdep/internal/ReleaseAssertTesting.h"

namespace tl::kestrel::osdep {
namespace {

#ifdef _WIN32
// Windows: MessageBoxA on the worker thread. Where the process has a desktop
// (an interactive session) a watcher closes the box with OK once it appears;
// where it has none (Wine without a display, as in the test script) the
// system refuses the box and the text goes to standard error instead.
TEST(MessageBoxTest, TheSystemBoxOrStandardErrorWithoutADesktop) {
  testing::SetMessageBoxPresenter(nullptr);
  const char caption[] = "Kestrel message box test";
  std::atomic<bool> done{false};
  std::atomic<bool> closed{false};
  std::thread watcher([&] {
    while (!done.load()) {
      if (HWND box = ::FindWindowA(nullptr, caption)) {
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        closed = true;
        return;
      }
      ::Sleep(20);
    }
  });
  ::testing::internal::CaptureStderr();
  const std::int32_t answer =
      ShowMessageBoxOnThread(nullptr, "the text\nsecond line", caption, MB_OK | MB_ICONEXCLAMATION);
  const std::string err = ::testing::internal::GetCapturedStderr();
  done = true;
  watcher.join();
  EXPECT_EQ(answer, IDOK);
  if (!closed.load()) {
    EXPECT_NE(err.find(caption), std::string::npos) << err;
    EXPECT_NE(err.find("the text\nsecond line"), std::string::npos) << err;
  }
}
#else
// Sets or unsets environment variables for one test and restores them.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_had) {
      ::setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

TEST(MessageBoxTest, WithoutADisplayTheTextGoesToStandardError) {
  testing::SetMessageBoxPresenter(nullptr);
  ScopedEnv x11("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ::testing::internal::CaptureStderr();
  const std::int32_t answer =
      ShowMessageBoxOnThread(nullptr, "the text\nsecond line", "The Caption", 0x201030);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 1);
  EXPECT_NE(err.find("The Caption"), std::string::npos) << err;
  EXPECT_NE(err.find("the text\nsecond line"), std::string::npos) << err;
}

TEST(MessageBoxTest, WithADisplayTheHelperBesideTheLibraryShowsTheBox) {
#ifndef TL_MESSAGEBOX_HELPER
  GTEST_SKIP() << "the message-box helper is not part of this build (it needs Qt)";
#else
  testing::SetMessageBoxPresenter(nullptr);
  // The helper draws offscreen, describes its box and closes it.
  ScopedEnv x11("DISPLAY", ":7");
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  ScopedEnv describe("TL_MESSAGEBOX_DESCRIBE", "1");
  ScopedEnv path("PATH", "/nonexistent");  // found beside the library, not on PATH
  ::testing::internal::CaptureStdout();
  const std::int32_t answer = ShowMessageBoxOnThread(nullptr, "-platform xcb\n    Line: 94",
                                                     "Unexpected Program Condition!", 0x201030);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(out,
            "caption: Unexpected Program Condition!\nicon: warning\nvisible: yes\n"
            "text: -platform xcb\n    Line: 94\n");
#endif
}

#ifdef TL_MESSAGEBOX_HELPER
// A display variable is set, but no one can see the box: the helper says so
// at once and the text goes to standard error, so the caller is not blocked.
TEST(MessageBoxTest, WhereNoOneCanSeeTheBoxTheTextGoesToStandardError) {
  testing::SetMessageBoxPresenter(nullptr);
  struct Case {
    const char* platform;
    const char* display;
  };
  const Case cases[] = {
      {"offscreen", ":7"}, {"minimal", ":7"}, {"xcb", ":97"},  // no X server answers there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    ScopedEnv x11("DISPLAY", c.display);
    ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
    ScopedEnv describe("TL_MESSAGEBOX_DESCRIBE", nullptr);
    ::testing::internal::CaptureStderr();
    const std::int32_t answer =
        ShowMessageBoxOnThread(nullptr, "the text\n    Line: 94", "The Caption", 0x201030);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 1);
    EXPECT_NE(err.find("The Caption\nthe text\n    Line: 94\n"), std::string::npos) << err;
  }
}
#endif

#endif  // _WIN32

}  // namespace
}  // namespace tl::kestrel::osdep
