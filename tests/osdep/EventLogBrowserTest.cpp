// SPDX-License-Identifier: MIT
// The event log as a person sees it: a generated log opened in headless
// Chromium renders as a table whose newest row is gold, and the link at the
// top of the page jumps to that row. A screenshot lands in
// test-output/eventlog-page.png beside the test program's working folder.

// Linux only: headless Chromium through a POSIX shell.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "EventLogModel.h"
#include "TempFolder.h"
#include "osdep/AbsTime.h"
#include "osdep/EventLog.h"

namespace tl::kestrel::osdep {
namespace {

using eventlog_model::ReadFile;
using eventlog_model::WriteFile;
using testsupport::Removal;
using testsupport::TempFolder;

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Runs the browser headless on `url` with `extra` flags; returns its
// standard output.
std::string Browse(const std::string& browser, const TempFolder& dir, const std::string& extra,
                   const std::string& url, int& status) {
  static int profile = 0;
  std::string command = "timeout 120 '" + browser +
                        "' --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --window-size=1280,800"
                        " --user-data-dir='" +
                        dir.File("profile" + std::to_string(++profile)) + "'";
  if (::geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
  command += " " + extra + " '" + url + "' 2>'" + dir.File("browser.err") + "'";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// Measured in the page after it has been laid out: how the rows are painted,
// which one holds the anchor, and where the link takes the reader.
constexpr char kProbe[] = R"(<script>
(function() {
  const rows = Array.from(document.querySelectorAll('table tr'));
  const gold = rows.filter(r => getComputedStyle(r).backgroundColor === 'rgb(255, 215, 0)');
  const white = rows.filter(r => getComputedStyle(r).backgroundColor === 'rgb(255, 255, 255)');
  const anchor = document.getElementsByName('X')[0];
  const before = window.scrollY;
  document.querySelector('a[href="#X"]').click();
  const rect = gold.length ? gold[0].getBoundingClientRect() : {top: -1, bottom: -1};
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = 'rows=' + rows.length + ' gold=' + gold.length + ' white=' + white.length +
      ' newest=[' + (gold.length ? gold[0].cells[4].textContent.trim() : '') + ']' +
      ' anchorInGold=' + (gold.length > 0 && anchor !== undefined && gold[0].contains(anchor)) +
      ' hash=' + location.hash + ' before=' + Math.round(before) + ' after=' + Math.round(window.scrollY) +
      ' top=' + Math.round(rect.top) + ' bottom=' + Math.round(rect.bottom) +
      ' viewport=' + window.innerHeight;
  document.body.appendChild(pre);
})();
</script>
)";

TEST(EventLogBrowserTest, RendersATableWithTheNewestRowGoldAndTheLinkLeadsToIt) {
  const std::string browser = FindOnPath("chromium");
  if (browser.empty()) {
    GTEST_SKIP() << "chromium is not on PATH (script/bootstrap --browser installs it)";
  }
  TempFolder dir{"tl-log-", Removal::BestEffort};
  const std::string log = dir.File("host.html");
  {
    // 150 entries in 120 rows: the newest sits in row 30, well below the
    // first screen, once the ring has wrapped.
    EventLog eventLog(DLLWString(log.c_str()), 120, 0);
    const AbsTime start = AbsTime::FromParts(3'850'000'000LL, 0);
    for (int i = 1; i <= 150; ++i) {
      const std::string message = "message " + std::to_string(i);
      ASSERT_TRUE(eventLog.WriteEntry(start + i, 1000, "InitialValuePage.cpp", i, message.c_str()));
    }
  }
  // The probe runs in a copy; the log itself stays as the library wrote it.
  const std::string probe = dir.File("probe.html");
  WriteFile(probe, ReadFile(log) + kProbe);

  int status = 0;
  const std::string dom = Browse(browser, dir, "--dump-dom", "file://" + probe, status);
  ASSERT_EQ(status, 0) << ReadFile(dir.File("browser.err"));
  std::smatch m;
  const std::regex pattern(
      "rows=(\\d+) gold=(\\d+) white=(\\d+) newest=\\[([^\\]]*)\\] anchorInGold=(\\w+) hash=(\\S*) "
      "before=(-?\\d+) after=(-?\\d+) top=(-?\\d+) bottom=(-?\\d+) viewport=(\\d+)");
  ASSERT_TRUE(std::regex_search(dom, m, pattern)) << dom.substr(0, 2000);
  EXPECT_EQ(m[1], "121");  // the heading row and 120 rows
  EXPECT_EQ(m[2], "1");
  EXPECT_EQ(m[3], "119");
  EXPECT_EQ(m[4], "message 150");
  EXPECT_EQ(m[5], "true");
  EXPECT_EQ(m[6], "#X");
  const int before = std::stoi(m[7]), after = std::stoi(m[8]);
  const int top = std::stoi(m[9]), bottom = std::stoi(m[10]), viewport = std::stoi(m[11]);
  EXPECT_EQ(before, 0);
  EXPECT_GT(after, 0) << "the link did not move the page";
  // The gold row is at the top of the screen after the jump.
  EXPECT_LE(top, 1);
  EXPECT_GT(bottom, 0);
  EXPECT_LT(bottom, viewport);

  // A picture of the page for a reader of the test output.
  const std::string folder = "test-output";
  ::mkdir(folder.c_str(), 0755);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string shot = std::string(cwd) + "/" + folder + "/eventlog-page.png";
  std::remove(shot.c_str());
  Browse(browser, dir, "--screenshot='" + shot + "'", "file://" + log, status);
  EXPECT_EQ(status, 0) << ReadFile(dir.File("browser.err"));
  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace tl::kestrel::osdep
#endif  // !_WIN32
