// SPDX-License-Identifier: MIT
#pragma once

// Pins what the local time text of a log entry depends on, for tests that
// write the expected Time cell out literally, and puts it all back when the
// object goes away: the zone (TZ, UTC) and, on Linux, the user's pictures in
// a settings store of the test's own ("yyyy-MM-dd", "HH:mm:ss") in the C
// locale. Windows takes the pictures from the user's locale: the tests expect
// those of English (United States) there, "M/d/yyyy" and "h:mm:ss tt", and
// skip elsewhere (UnitedStatesPictures).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "osdep/DLLString.h"
#include "osdep/GetSystemDateFormat.h"
#include "osdep/GetSystemTimeFormat.h"

namespace tl::kestrel::testsupport {

class PinnedTimeText {
 public:
  PinnedTimeText() {
    for (const char* name : {"TESSALINE_REGISTRY_ROOT", "TZ", "LC_ALL"}) {
      const char* value = std::getenv(name);
      m_saved.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    ::mkdir(m_store.File("user").c_str(), 0700);
    ::setenv("TESSALINE_REGISTRY_ROOT", m_store.path().c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    Pictures("yyyy-MM-dd", "HH:mm:ss");
#endif
  }
  ~PinnedTimeText() {
    for (const Saved& s : m_saved) {
#ifdef _WIN32
      _putenv_s(s.name, s.had ? s.value.c_str() : "");
#else
      if (s.had) {
        ::setenv(s.name, s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
#endif
    }
#ifdef _WIN32
    _tzset();
#else
    ::tzset();
#endif
  }
  PinnedTimeText(const PinnedTimeText&) = delete;
  PinnedTimeText& operator=(const PinnedTimeText&) = delete;

#ifndef _WIN32
  // Replaces the user's date and time pictures in the test's store.
  void Pictures(const std::string& date, const std::string& time) {
    std::ofstream file(m_store.File("user/international.reg"), std::ios::trunc);
    file << "Windows Registry Editor Version 5.00\r\n\r\n"
         << "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sShortDate\"=\"" << date
         << "\"\r\n\"sTimeFormat\"=\"" << time << "\"\r\n\"sDecimal\"=\".\"\r\n";
  }
#endif

  // Windows: whether the user's pictures are those of English (United
  // States), which the tests write out there.
  static bool UnitedStatesPictures() {
    return std::string(DLLString(osdep::GetSystemDateFormat()).c_str()) == "%#m/%#d/%Y" &&
           std::string(DLLString(osdep::GetSystemTimeFormat()).c_str()) == "%#I:%M:%S %p";
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> m_saved;
  TempFolder m_store{"tl-time-", Removal::BestEffort};
};

// The Time cell of an entry stamped 2024-05-31 11:33:20.500 UTC
// (AbsTime::FromParts(3'800'000'000, 1 << 63)) under PinnedTimeText.
#ifdef _WIN32
constexpr const char* kPinnedTimeCell = "5/31/2024 11:33:20.500 AM";
#else
constexpr const char* kPinnedTimeCell = "2024-05-31 11:33:20.500";
#endif

}  // namespace tl::kestrel::testsupport
