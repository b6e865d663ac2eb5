// SPDX-License-Identifier: MIT
// The Linux settings store, each figure beside its bar in the same run:
// - BM_RegKeyOpen_Cold: opening a key and reading one number after every
//   change of a store file of 10,000 lines (read and parsed again), against
//   BM_GKeyFileLoadSameContent, GLib's key-file reader loading the same
//   content from a file and reading the same number; BM_ReadStoreFileBytes is
//   the floor of reading the file's bytes once.
// - BM_RegKeyOpen_Warm: the same open while the file is unchanged.
// - BM_RegKeyOpen_ColdLines: the cold open over 1,000 to 400,000 lines, with
//   the instructions per line where the processor's counters can be read:
//   the same at every size.
// - BM_AbsTimeToString_UserFile: time text in the user's pictures, with a
//   user folder holding one file, against BM_AbsTimeToString_Strftime
//   (AbsTimeBench.cpp) of the same picture; BM_AbsTimeToString_NoUserFolder
//   the same where the user has no settings folder (the locale's pictures).
// Linux settings store only.
#ifndef _WIN32
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <linux/perf_event.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "osdep/AbsTime.h"
#include "osdep/AbsTimeToString.h"
#include "osdep/DLLString.h"
#include "osdep/RegKey.h"
#include "osdep/posix/RegistryFolder.h"

namespace {

using tl::kestrel::DLLWString;
using namespace tl::kestrel::osdep;

std::string Hex(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", value);
  return buffer;
}

// A store file of `lineCount` lines: keys of four values each (numbers,
// texts, continued hex lists), comments, and last the release-assertion
// settings.
std::string StoreText(int lineCount) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  int lines = 2;
  int key = 0;
  while (lines < lineCount - 4) {
    text += "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Product " + std::to_string(key++) +
            "\\Settings]\r\n";
    text += "\"Counter\"=dword:" + Hex(key) + "\r\n";
    text += "\"Name\"=\"Product \\\"" + std::to_string(key) + "\\\" of the family\"\r\n";
    text += "\"Folder\"=hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,25,00,\\\r\n";
    text += "  5c,00,54,00,00,00\r\n";
    text += "\"Flags\"=hex:01,02,03,04,05,06,07,08\r\n";
    text += "; comment line\r\n";
    text += "\r\n";
    lines += 8;
  }
  text += "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\r\n";
  text += "\"ShowReleaseAsserts\"=dword:00000002\r\n";
  text += "\"ReleaseAssertLogFileSize\"=dword:000001f4\r\n";
  lines += 3;
  while (lines++ < lineCount) text += "\r\n";
  return text;
}

// The same content as a GLib key file: one group per key, numbers as
// numbers, texts as texts, hex lists as the same hex text.
std::string StoreKeyFile(int lineCount) {
  std::string text = "# settings\n\n";
  int lines = 2;
  int key = 0;
  while (lines < lineCount - 4) {
    text += "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Product " + std::to_string(key++) +
            "\\Settings]\n";
    text += "Counter=" + std::to_string(key) + "\n";
    text += "Name=Product \"" + std::to_string(key) + "\" of the family\n";
    text +=
        "Folder=hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,25,00,5c,00,54,00,00,00\n";
    text += "Flags=hex:01,02,03,04,05,06,07,08\n";
    text += "# comment line\n";
    text += "\n";
    lines += 7;
  }
  text += "[HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared]\n";
  text += "ShowReleaseAsserts=2\n";
  text += "ReleaseAssertLogFileSize=500\n";
  return text;
}

void Write(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// A store root whose machine folder holds one file of `lines` lines, and
// beside it the same content as a key file. Made active with Use().
class Store {
 public:
  explicit Store(int lines) {
    char pattern[] = "/tmp/tl-regbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_root = pattern;
    mkdir((m_root + "/machine").c_str(), 0755);
    m_file = m_root + "/machine/big.reg";
    const std::string text = StoreText(lines);
    Write(m_file, text);
    m_bytes = text.size();
    m_keyFile = m_root + "/same-content.ini";
    Write(m_keyFile, StoreKeyFile(lines));
  }
  ~Store() {
    unlink(m_file.c_str());
    unlink(m_keyFile.c_str());
    rmdir((m_root + "/machine").c_str());
    rmdir(m_root.c_str());
  }
  void Use() const { setenv("TESSALINE_REGISTRY_ROOT", m_root.c_str(), 1); }
  // A root whose folders are missing: the locale's own pictures.
  void UseNone() const { setenv("TESSALINE_REGISTRY_ROOT", (m_root + "/none").c_str(), 1); }
  // Changes the file's time, which makes the next open read it again.
  void Touch() {
    ++m_round;
    struct timespec times[2] = {{1000000000L + m_round, 0}, {1000000000L + m_round, 0}};
    utimensat(AT_FDCWD, m_file.c_str(), times, 0);
  }
  const std::string& file() const { return m_file; }
  const std::string& keyFile() const { return m_keyFile; }
  std::size_t bytes() const { return m_bytes; }

 private:
  std::string m_root;
  std::string m_file;
  std::string m_keyFile;
  std::size_t m_bytes = 0;
  long m_round = 0;
};

// The store reads again files changed in the last two seconds (their times
// may be too coarse to show a further change); a settings file is older than
// that when it is read in earnest. The files the warm figures read are made
// first, and then left to settle, once.
class UserPictures;
const UserPictures& ThePictures();

Store& StoreOf(int lines) {
  static std::map<int, std::unique_ptr<Store>> stores;
  static const bool settled = [] {
    stores[10000] = std::make_unique<Store>(10000);
    ThePictures();
    sleep(3);
    return true;
  }();
  (void)settled;
  std::unique_ptr<Store>& store = stores[lines];
  if (store == nullptr) store = std::make_unique<Store>(lines);
  store->Use();
  return *store;
}

// Opens the release-assertion key and reads its mode, as ReleaseAssert does.
void ReadMode(benchmark::State& state) {
  std::uint32_t mode = 0;
  RegKey key(LocalMachine, DLLWString(u"Common\\Kestrel Shared"), true, false, nullptr, nullptr);
  TryQueryDWORD(key, DLLWString(u"ShowReleaseAsserts"), mode);
  if (mode != 2) state.SkipWithError("the setting was not read");
  benchmark::DoNotOptimize(mode);
}

void BM_ReadStoreFileBytes(benchmark::State& state) {
  const Store& store = StoreOf(10000);
  for (auto _ : state) {
    const int descriptor = open(store.file().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    fstat(descriptor, &status);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[status.st_size]);
    const ssize_t got = read(descriptor, bytes.get(), static_cast<std::size_t>(status.st_size));
    close(descriptor);
    benchmark::DoNotOptimize(bytes.get());
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.bytes()));
}
BENCHMARK(BM_ReadStoreFileBytes);

void BM_RegKeyOpen_Warm(benchmark::State& state) {
  StoreOf(10000);
  for (auto _ : state) ReadMode(state);
}
BENCHMARK(BM_RegKeyOpen_Warm);

// After every change of the file (the call that changes its time is timed
// too).
void BM_RegKeyOpen_Cold(benchmark::State& state) {
  Store& store = StoreOf(10000);
  for (auto _ : state) {
    store.Touch();
    ReadMode(state);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.bytes()));
}
BENCHMARK(BM_RegKeyOpen_Cold);

// The bar for the cold open: GLib's key-file reader loads the same content
// from its file (read and parsed whole every time) and finds the same number.
void BM_GKeyFileLoadSameContent(benchmark::State& state) {
  const Store& store = StoreOf(10000);
  for (auto _ : state) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    gint mode = 0;
    if (g_key_file_load_from_file(file, store.keyFile().c_str(), G_KEY_FILE_NONE, &error))
      mode = g_key_file_get_integer(
          file, "HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared",
          "ShowReleaseAsserts", &error);
    if (error != nullptr) g_error_free(error);
    g_key_file_free(file);
    if (mode != 2) state.SkipWithError("the key-file setting was not read");
    benchmark::DoNotOptimize(mode);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.bytes()));
}
BENCHMARK(BM_GKeyFileLoadSameContent);

// The instructions this thread runs in user space while it is open; -1 where
// the counter cannot be read (no access to the processor's counters).
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    m_descriptor = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (m_descriptor != -1) close(m_descriptor);
  }
  long long Read() const {
    long long count = -1;
    if (m_descriptor == -1 || read(m_descriptor, &count, sizeof count) != sizeof count) return -1;
    return count;
  }

 private:
  int m_descriptor = -1;
};

void BM_RegKeyOpen_ColdLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Store& store = StoreOf(lines);
  const InstructionCounter counter;
  const long long before = counter.Read();
  for (auto _ : state) {
    store.Touch();
    ReadMode(state);
  }
  const long long after = counter.Read();
  if (before >= 0 && after >= 0)
    state.counters["instructions/line"] =
        static_cast<double>(after - before) / static_cast<double>(state.iterations()) / lines;
  state.SetComplexityN(lines);
}
BENCHMARK(BM_RegKeyOpen_ColdLines)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// A user folder holding one file that pins the time pictures and the
// decimal separator, as a user's settings do.
class UserPictures {
 public:
  UserPictures() {
    char pattern[] = "/tmp/tl-timebench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_root = pattern;
    mkdir((m_root + "/user").c_str(), 0755);
    m_file = m_root + "/user/international.reg";
    Write(m_file,
          "Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
          "\"sShortDate\"=\"dd/MM/yyyy\"\r\n\"sTimeFormat\"=\"HH:mm:ss\"\r\n"
          "\"sDecimal\"=\".\"\r\n");
  }
  ~UserPictures() {
    unlink(m_file.c_str());
    rmdir((m_root + "/user").c_str());
    rmdir(m_root.c_str());
  }
  void Use() const { setenv("TESSALINE_REGISTRY_ROOT", m_root.c_str(), 1); }
  // A root whose folders are missing: the locale's own pictures.
  void UseNone() const { setenv("TESSALINE_REGISTRY_ROOT", (m_root + "/none").c_str(), 1); }

 private:
  std::string m_root;
  std::string m_file;
};

const UserPictures& ThePictures() {
  static const UserPictures pictures;
  return pictures;
}

constexpr int kTimes = 1024;

// Time texts in the user's pictures over varied times: with a user folder of
// one file that pins them, or with no user folder (the locale's pictures).
void TimeTexts(benchmark::State& state, bool userFile) {
  if (userFile) {
    StoreOf(10000);
    ThePictures().Use();
  } else {
    ThePictures().UseNone();
  }
  std::mt19937_64 rng(11);
  std::vector<AbsTime> times;
  for (int i = 0; i < kTimes; ++i)
    times.push_back(AbsTime::FromParts(static_cast<std::int64_t>(rng() % 4000000000ull), rng()));
  const DLLWString first = AbsTimeToString(times[0], nullptr, nullptr, 3, 0, false, nullptr);
  if (userFile && first.length() != 23) state.SkipWithError("the user's pictures were not used");
  if (first.length() == 0) state.SkipWithError("no time text");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AbsTimeToString(times[i], nullptr, nullptr, 3, 0, false, nullptr));
    i = (i + 1) % kTimes;
  }
}
void BM_AbsTimeToString_UserFile(benchmark::State& state) { TimeTexts(state, true); }
void BM_AbsTimeToString_NoUserFolder(benchmark::State& state) { TimeTexts(state, false); }
BENCHMARK(BM_AbsTimeToString_UserFile);
BENCHMARK(BM_AbsTimeToString_NoUserFolder);

}  // namespace

#endif  // _WIN32
