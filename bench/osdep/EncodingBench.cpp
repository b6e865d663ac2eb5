// SPDX-License-Identifier: MIT
// Text conversions in the C locale and a UTF-8 locale side by side, plain
// ASCII and text beyond it, both ways (DLLWString from narrow text, DLLString
// from wide text), and one direct iconv call on the same bytes as the floor.
// Each reports its time per character ("per_char"). Bars: at most 5 ns per
// character for ASCII and 50 ns for other text, in either locale; the
// 400,000-character text in the C locale is the long value that once took
// seconds.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "osdep/DLLString.h"
#include "osdep/IntegerToString.h"
#include "osdep/WChar.h"

#ifndef _WIN32
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

namespace tl::kestrel {
namespace {

#ifndef _WIN32
// The conversions run where iconv is the converter.

using WText = std::basic_string<WChar>;

const char* const kLocales[] = {"C", "C.UTF-8"};

// `characters` characters of plain ASCII, or of accented Latin letters and
// kana (wide), with their UTF-8 bytes (narrow; in the C locale every one of
// those bytes is a character of its own, and invalid).
struct Sample {
  WText wide;
  std::string narrow;
};

Sample MakeSample(bool beyondAscii, std::size_t characters) {
  Sample s;
  for (std::size_t i = 0; i < characters; ++i) {
    if (!beyondAscii) {
      const char c = "plain "[i % 6];
      s.wide += static_cast<WChar>(c);
      s.narrow += c;
    } else if (i % 4 == 3) {
      s.wide += static_cast<WChar>(0x3042);  // a kana: three bytes
      s.narrow += "\xE3\x81\x82";
    } else {
      s.wide += static_cast<WChar>(0xE9);  // e acute: two bytes
      s.narrow += "\xC3\xA9";
    }
  }
  return s;
}

// The calling thread's LC_CTYPE locale for one benchmark; the process locale
// stays as it is.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name)
      : m_locale(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
    m_previous = uselocale(m_locale);
  }
  ~ThreadLocale() {
    uselocale(m_previous);
    freelocale(m_locale);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t m_locale;
  locale_t m_previous;
};

void PerCharacter(benchmark::State& state, std::size_t characters) {
  state.counters["per_char"] = benchmark::Counter(
      static_cast<double>(characters),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(kLocales[state.range(0)]);
}

// Arguments: locale (0 C, 1 C.UTF-8), text beyond ASCII (0, 1), characters.
void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"utf8", "beyond", "chars"});
  for (int beyond : {0, 1}) {
    for (int locale : {0, 1}) b->Args({locale, beyond, 1024});
  }
  b->Args({0, 1, 400000});
}

void NarrowToDLLWString(benchmark::State& state) {
  ThreadLocale locale(kLocales[state.range(0)]);
  const Sample sample = MakeSample(state.range(1) != 0, static_cast<std::size_t>(state.range(2)));
  std::size_t units = 0;
  for (auto _ : state) {
    DLLWString wide(sample.narrow.c_str());
    units = wide.length();
    benchmark::DoNotOptimize(wide.c_str());
  }
  PerCharacter(state, units);
}
BENCHMARK(NarrowToDLLWString)->Apply(Arguments);

void WideToDLLString(benchmark::State& state) {
  ThreadLocale locale(kLocales[state.range(0)]);
  const Sample sample = MakeSample(state.range(1) != 0, static_cast<std::size_t>(state.range(2)));
  for (auto _ : state) {
    DLLString narrow(sample.wide.c_str());
    benchmark::DoNotOptimize(narrow.c_str());
  }
  PerCharacter(state, sample.wide.size());
}
BENCHMARK(WideToDLLString)->Apply(Arguments);

// The floor: one iconv call from the locale's codeset to UTF-16 on text that
// converts without a replacement, with the converter open and the output
// ready.
void NarrowDirectIconv(benchmark::State& state) {
  ThreadLocale locale(kLocales[state.range(0)]);
  const Sample sample = MakeSample(state.range(1) != 0, static_cast<std::size_t>(state.range(2)));
  iconv_t cd = iconv_open("UTF-16LE", nl_langinfo(CODESET));
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::u16string out(sample.narrow.size() + 1, u'\0');
  for (auto _ : state) {
    char* in = const_cast<char*>(sample.narrow.data());
    std::size_t inLeft = sample.narrow.size();
    char* cursor = reinterpret_cast<char*>(out.data());
    std::size_t left = out.size() * sizeof(char16_t);
    iconv(cd, &in, &inLeft, &cursor, &left);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  PerCharacter(state, sample.wide.size());
}
BENCHMARK(NarrowDirectIconv)
    ->ArgNames({"utf8", "beyond", "chars"})
    ->Args({1, 0, 1024})
    ->Args({1, 1, 1024});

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
