// SPDX-License-Identifier: MIT
// Opening a settings key and reading one number from a store file of 10,000
// lines, against a validating JSON parser loading the same content as JSON
// text from a file and reading the same number (BM_JsonLoadSameContent; the
// bar for the cold open), and for reference the floor of reading the store
// file's bytes once (BM_ReadStoreFileBytes). Each open lists the store's folder and compares
// the files' stamps: while the file is unchanged its parsed form is used
// again (BM_RegKeyOpenAndTryQueryDWORD_Warm); after a change the file is
// read and checked line by line again, and the key found among its key lines
// (BM_RegKeyOpenAndTryQueryDWORD_Cold; the index of the keys waits for the
// next open), in one structural pre-pass and one pass of the grammar, linear
// in the lines (BM_ParseStoreText over growing texts).
// Linux settings store only.
#ifndef _WIN32
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "osdep/DLLString.h"
#include "osdep/RegKey.h"
#include "osdep/posix/RegistryStore.h"

#ifdef TL_BENCH_WITH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using tl::kestrel::DLLWString;
using namespace tl::kestrel::osdep;
namespace store = tl::kestrel::platform::store;

constexpr int kLines = 10000;

std::string Hex(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", value);
  return buffer;
}

// A store file of `lineCount` lines: keys of five values each (numbers, texts,
// continued hex lists), comments, and last the release-assertion settings.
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

// The same content as JSON: one object per key, holding its values by name;
// numbers as numbers, texts as strings, hex lists as the same hex text.
std::string StoreJson(int lineCount) {
  std::string text = "{\n";
  int lines = 2;
  int key = 0;
  while (lines < lineCount - 4) {
    text += "\"HKEY_LOCAL_MACHINE\\\\Software\\\\Tessaline\\\\Product " + std::to_string(key++) +
            "\\\\Settings\": {\n";
    text += "  \"Counter\": " + std::to_string(key) + ",\n";
    text += "  \"Name\": \"Product \\\"" + std::to_string(key) + "\\\" of the family\",\n";
    text +=
        "  \"Folder\": \"hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,25,00,"
        "5c,00,54,00,00,00\",\n";
    text += "  \"Flags\": \"hex:01,02,03,04,05,06,07,08\"\n";
    text += "},\n";
    lines += 8;
  }
  text += "\"HKEY_LOCAL_MACHINE\\\\Software\\\\Tessaline\\\\Common\\\\Kestrel Shared\": {\n";
  text += "  \"ShowReleaseAsserts\": 2,\n";
  text += "  \"ReleaseAssertLogFileSize\": 500\n";
  text += "}\n}\n";
  return text;
}

// A store folder with one file of kLines lines; the key read is the last one.
class Store {
 public:
  Store() {
    char pattern[] = "/tmp/tl-regbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    m_root = pattern;
    const std::string machine = m_root + "/machine";
    mkdir(machine.c_str(), 0755);
    m_file = machine + "/big.reg";

    const std::string text = StoreText(kLines);
    Write(m_file, text);
    m_bytes = text.size();
    m_json = m_root + "/same-content.json";
    Write(m_json, StoreJson(kLines));
    // The store reads again files changed in the last two seconds (their file
    // times may be too coarse to show a further change); a settings file is
    // older than that when it is read in earnest.
    sleep(3);
    setenv("TESSALINE_REGISTRY_ROOT", m_root.c_str(), 1);
  }
  ~Store() {
    unlink(m_file.c_str());
    unlink(m_json.c_str());
    rmdir((m_root + "/machine").c_str());
    rmdir(m_root.c_str());
  }
  const std::string& file() const { return m_file; }
  const std::string& json() const { return m_json; }
  std::size_t bytes() const { return m_bytes; }

 private:
  static void Write(const std::string& path, const std::string& text) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }

  std::string m_root;
  std::string m_file;
  std::string m_json;
  std::size_t m_bytes = 0;
};

Store& TheStore() {
  static Store store;
  return store;
}

void BM_ReadStoreFileBytes(benchmark::State& state) {
  const Store& store = TheStore();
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

// Warm: the file is unchanged since the last open.
void BM_RegKeyOpenAndTryQueryDWORD_Warm(benchmark::State& state) {
  TheStore();
  const DLLWString subKey(u"Common\\Kestrel Shared");
  const DLLWString name(u"ShowReleaseAsserts");
  for (auto _ : state) {
    std::uint32_t mode = 0;
    RegKey key(LocalMachine, subKey, true, false, nullptr, nullptr);
    TryQueryDWORD(key, name, mode);
    if (mode != 2) state.SkipWithError("the setting was not read");
    benchmark::DoNotOptimize(mode);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TheStore().bytes()));
}
BENCHMARK(BM_RegKeyOpenAndTryQueryDWORD_Warm);

// Cold: the same after every change of the file, which the store then reads
// and parses again. Setting the file time each round stands for the change
// (that call is timed too).
void BM_RegKeyOpenAndTryQueryDWORD_Cold(benchmark::State& state) {
  const Store& store = TheStore();
  const DLLWString subKey(u"Common\\Kestrel Shared");
  const DLLWString name(u"ShowReleaseAsserts");
  long round = 0;
  for (auto _ : state) {
    struct timespec times[2] = {{1000000000L + round, 0}, {1000000000L + round, 0}};
    ++round;
    utimensat(AT_FDCWD, store.file().c_str(), times, 0);
    std::uint32_t mode = 0;
    RegKey key(LocalMachine, subKey, true, false, nullptr, nullptr);
    TryQueryDWORD(key, name, mode);
    if (mode != 2) state.SkipWithError("the setting was not read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.bytes()));
}
BENCHMARK(BM_RegKeyOpenAndTryQueryDWORD_Cold);

#ifdef TL_BENCH_WITH_SIMDJSON
// The bar for the cold open: a validating JSON parser reads the same content
// from its file (read and parsed whole every time) and finds the same number.
void BM_JsonLoadSameContent(benchmark::State& state) {
  const Store& store = TheStore();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element document;
    std::uint64_t mode = 0;
    if (parser.load(store.json()).get(document) != simdjson::SUCCESS ||
        document["HKEY_LOCAL_MACHINE\\Software\\Tessaline\\Common\\Kestrel Shared"]
                ["ShowReleaseAsserts"]
                    .get(mode) != simdjson::SUCCESS ||
        mode != 2)
      state.SkipWithError("the JSON setting was not read");
    benchmark::DoNotOptimize(mode);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.bytes()));
}
BENCHMARK(BM_JsonLoadSameContent);
#endif

// The parse alone, as the store runs it after a change (every line checked,
// the keys noted, no values decoded), on texts of growing length: linear in
// the lines.
void BM_ParseStoreText(benchmark::State& state) {
  const std::string text = StoreText(static_cast<int>(state.range(0)));
  class Count : public store::ParseSink {
   public:
    bool OnKey(store::RootId, std::string_view) override {
      ++keys;
      return false;
    }
    void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
    long keys = 0;
  };
  for (auto _ : state) {
    Count sink;
    const bool parsed =
        store::ParseRegistryFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 store::kMachineRoots, sink, nullptr);
    if (!parsed) state.SkipWithError("the text did not parse");
    benchmark::DoNotOptimize(sink.keys);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseStoreText)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN);

}  // namespace

#endif  // _WIN32
