// SPDX-License-Identifier: MIT
// tl-regcheck, the checker of settings-store files, run as a program.
#include <gtest/gtest.h>

#ifdef TL_REGCHECK_TOOL
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "OsServicesSupport.h"
#include "TempFolder.h"

namespace {

using tl::kestrel::testsupport::TempFolder;
using tl::kestrel::testsupport::WriteBytes;

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error together
};

Outcome Check(const std::string& arguments) {
  Outcome run;
  const std::string command = std::string("'") + TL_REGCHECK_TOOL + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

TEST(RegCheckToolTest, NamesTheFirstFaultOfEachRefusedFile) {
  TempFolder dir("tl-regcheck-");
  const std::string fine = dir / "fine.reg";
  const std::string broken = dir / "broken.reg";
  const std::string user = dir / "user.reg";
  WriteBytes(fine, std::string(kHeader) +
                       "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n"
                       "\"ShowReleaseAsserts\"=dword:00000002\r\n"
                       "\"Retired\"=-\r\n"  // deletion lines are fine
                       "[-HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Retired]\r\n");
  WriteBytes(broken, std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Software]\r\n" +
                         "\"A\"=dword:1\r\n\"B\"=dword:12x\r\n\"C\"=\"no end\r\n");
  WriteBytes(user, std::string(kHeader) + "[HKEY_CURRENT_USER\\Software]\r\n");

  // Every file is checked; only the first fault of each is named.
  Outcome run = Check("'" + fine + "' '" + broken + "'");
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(fine + ": fine\n" + broken + ":5: text after a dword\n", run.out);

  // A file that is not UTF-8 is read in the ANSI code page, and said so.
  const std::string ansi = dir / "ansi.reg";
  WriteBytes(ansi, "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"A\"=\"caf\xE9\"\r\n");
  run = Check("'" + ansi + "'");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(ansi +
                ": fine, read in the ANSI code page as it is not UTF-8: Windows-1252, unless a "
                "UTF-8, ASCII or UTF-16 file of the machine folder sets \"ACP\" under "
                "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n",
            run.out);

  // A user's key is refused in the machine folder and fine in the user's.
  EXPECT_EQ(1, Check("'" + user + "'").status);
  run = Check("--user '" + user + "'");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(user + ": fine\n", run.out);
}

TEST(RegCheckToolTest, UnreadableFilesAndBadUsage) {
  TempFolder dir("tl-regcheck-");
  const std::string missing = dir / "missing.reg";
  Outcome run = Check("'" + missing + "' '" + dir.path() + "'");
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(missing + ": cannot be read: No such file or directory\n" + dir.path() +
                ": cannot be read: not a regular file\n",
            run.out);
  EXPECT_EQ(2, Check("").status);
  EXPECT_EQ(2, Check("--user").status);
  EXPECT_EQ(2, Check("--json x.reg").status);
}

}  // namespace
#endif
