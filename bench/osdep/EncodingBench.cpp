// SPDX-License-Identifier: MIT
// DLLWString from narrow text against one direct iconv call on the same
// bytes, with the converter already open and the output buffer ready.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "osdep/DLLString.h"
#include "osdep/IntegerToString.h"

#ifndef _WIN32
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

namespace tl::kestrel {
namespace {

#ifndef _WIN32
// The conversion pair runs where iconv is the converter.

// 1 KiB of text: plain ASCII, or UTF-8 with accented letters.
std::string Sample(bool accents) {
  const char* word = accents ? "d\xC3\xA9j\xC3\xA0 " : "plain ";
  std::string text;
  while (text.size() + std::strlen(word) <= 1024) text += word;
  while (text.size() < 1024) text += 'x';
  return text;
}

// The benchmarks convert in the thread's own UTF-8 locale; the process
// locale stays as it is.
class Utf8Thread {
 public:
  Utf8Thread() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    m_previous = uselocale(m_locale);
  }
  ~Utf8Thread() {
    uselocale(m_previous);
    freelocale(m_locale);
  }

 private:
  locale_t m_locale;
  locale_t m_previous;
};

void FromNarrowDLLWString(benchmark::State& state) {
  Utf8Thread utf8;
  const std::string text = Sample(state.range(0) != 0);
  for (auto _ : state) {
    DLLWString wide(text.c_str());
    benchmark::DoNotOptimize(wide.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FromNarrowDLLWString)->ArgName("accents")->Arg(0)->Arg(1)->MinWarmUpTime(0.2);

void FromNarrowDirectIconv(benchmark::State& state) {
  Utf8Thread utf8;
  const std::string text = Sample(state.range(0) != 0);
  iconv_t cd = iconv_open("UTF-16LE", nl_langinfo(CODESET));
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  char16_t out[1025];
  for (auto _ : state) {
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* cursor = reinterpret_cast<char*>(out);
    std::size_t left = sizeof out;
    iconv(cd, &in, &inLeft, &cursor, &left);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FromNarrowDirectIconv)->ArgName("accents")->Arg(0)->Arg(1)->MinWarmUpTime(0.2);

#endif  // !_WIN32

// A spread of values from one digit to ten.
constexpr std::uint32_t kValues[] = {0u,     7u,       42u,        255u,        4096u,
                                     65535u, 1000000u, 123456789u, 2147483648u, 4294967295u};

void IntegerToStringDLL(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint32_t value : kValues) {
      DLLWString text = osdep::IntegerToString(value, 10);
      benchmark::DoNotOptimize(text.c_str());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(kValues)));
}
BENCHMARK(IntegerToStringDLL);

// The floor: std::to_chars into a buffer, then one allocation for the wide
// result, which is widened into it and freed.
void IntegerToStringToChars(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint32_t value : kValues) {
      char digits[33];
      auto result = std::to_chars(digits, digits + sizeof digits, value, 10);
      std::size_t n = static_cast<std::size_t>(result.ptr - digits);
      auto* wide = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
      for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(digits[i]);
      wide[n] = u'\0';
      benchmark::DoNotOptimize(wide);
      std::free(wide);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(kValues)));
}
BENCHMARK(IntegerToStringToChars);

}  // namespace
}  // namespace tl::kestrel
