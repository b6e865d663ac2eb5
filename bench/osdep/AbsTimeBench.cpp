// SPDX-License-Identifier: MIT
// The time value against plain unsigned __int128 code, and the time text
// against one strftime of the same fields. Each pair runs over the same
// operands in the same program.
//
// Peers: multiplication, the nanosecond count and the file-time round trip
// are the same computations written directly on the compiler's 128-bit
// integers. Division has two: the compiler's own signed 128-by-128-bit
// division, the floor for any 128-bit divide, and the work the fixed-point
// quotient must do, which is a 192-by-128-bit division with two quotient
// words: two dependent 128-bit divisions of the compiler (the second divides
// the first's remainder, shifted by a word), the pair the time value's
// division is measured against (bar: at most 1.5 times it). The division
// also runs on a 128-bit form whose word division is one hand-written x86-64
// divide, to show what inline assembly would gain (bar for carrying it in the
// library: 1.5 times).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "osdep/AbsTime.h"
#include "osdep/AbsTimeMath.h"
#include "osdep/AbsTimeToString.h"
#include "osdep/UInt128.h"
#include "osdep/WChar.h"

#if defined(__SIZEOF_INT128__)

namespace {

using tl::kestrel::osdep::AbsTime;
using u128 = unsigned __int128;
using i128 = __int128;

constexpr int kOperands = 1024;

struct Operands {
  std::vector<AbsTime> a, b;
  std::vector<u128> ua, ub;
  std::vector<std::uint64_t> fileTimes;
};

// Full-width values of every magnitude and both signs; divisors never zero.
const Operands& GetOperands() {
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 rng(7);
    auto value = [&](bool nonZero) {
      const int bits = 1 + static_cast<int>(rng() % 126);
      u128 v = (static_cast<u128>(rng()) << 64) | rng();
      v >>= 128 - bits;
      if (nonZero && v == 0) v = 1;
      if (rng() % 2) v = -v;
      return v;
    };
    for (int i = 0; i < kOperands; ++i) {
      const u128 x = value(false), y = value(true);
      o.ua.push_back(x);
      o.ub.push_back(y);
      o.a.push_back(
          AbsTime::FromParts(static_cast<std::int64_t>(x >> 64), static_cast<std::uint64_t>(x)));
      o.b.push_back(
          AbsTime::FromParts(static_cast<std::int64_t>(y >> 64), static_cast<std::uint64_t>(y)));
      // File times from 1601 to 30828, as the clock and files give them.
      o.fileTimes.push_back(rng() >> 1);
    }
    return o;
  }();
  return operands;
}

// Times of a few centuries around now, for the conversions.
std::vector<AbsTime> Timestamps(std::vector<u128>* plain) {
  std::mt19937_64 rng(11);
  std::vector<AbsTime> times;
  for (int i = 0; i < kOperands; ++i) {
    const std::int64_t s = static_cast<std::int64_t>(rng() % 20000000000ull) - 5000000000;
    const std::uint64_t f = rng();
    times.push_back(AbsTime::FromParts(s, f));
    if (plain) plain->push_back((static_cast<u128>(static_cast<std::uint64_t>(s)) << 64) | f);
  }
  return times;
}

// ---------------------------------------------------------------------------
// Plain unsigned __int128 forms of the same operations.

inline u128 PlainMultiply(u128 a, u128 b) {
  const bool negative = (static_cast<i128>(a) < 0) != (static_cast<i128>(b) < 0);
  if (static_cast<i128>(a) < 0) a = -a;
  if (static_cast<i128>(b) < 0) b = -b;
  const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  const u128 p00 = static_cast<u128>(a0) * b0;
  const u128 mid = (p00 >> 64) + static_cast<u128>(a0) * b1 + static_cast<u128>(a1) * b0;
  u128 r = mid + (static_cast<u128>(a1 * b1) << 64) + ((p00 >> 63) & 1);
  return negative ? -r : r;
}

inline u128 PlainDivide(u128 a, u128 b) {
  return static_cast<u128>(static_cast<i128>(a) / static_cast<i128>(b));
}

inline std::int64_t PlainToNanoseconds(u128 v) {
  const u128 scaled = v * 1000000000u;
  const bool negative = static_cast<i128>(v) < 0;
  std::uint64_t q = static_cast<std::uint64_t>(scaled);
  i128 whole = static_cast<i128>(scaled - q);
  if (negative && q != 0) {
    q = 0 - q;
    whole += static_cast<i128>(1) << 64;
  }
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (q > half || (q == half && ((whole >> 64) & 1))) {
    whole += negative ? -(static_cast<i128>(1) << 64) : (static_cast<i128>(1) << 64);
  }
  return static_cast<std::int64_t>(whole >> 64);
}

inline std::int64_t PlainFileTimeRoundTrip(std::uint64_t fileTime) {
  const std::int64_t t = static_cast<std::int64_t>(fileTime - 95616288000000000ull);
  const std::int64_t s = t / 10000000, r = t % 10000000;
  const double f = static_cast<double>(r) / 10000000.0;
  const i128 v = (static_cast<i128>(s) << 64) + static_cast<i128>(f * 18446744073709551616.0);
  return PlainToNanoseconds(static_cast<u128>(v + (static_cast<i128>(9561628800) << 64))) / 100;
}

// ---------------------------------------------------------------------------

void BM_Multiply_AbsTime(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.a[i] * o.b[i]);
    i = (i + 1) % kOperands;
  }
}
void BM_Multiply_PlainUInt128(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainMultiply(o.ua[i], o.ub[i]));
    i = (i + 1) % kOperands;
  }
}
BENCHMARK(BM_Multiply_AbsTime);
BENCHMARK(BM_Multiply_PlainUInt128);

void BM_Divide_AbsTime(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.a[i] / o.b[i]);
    i = (i + 1) % kOperands;
  }
}
void BM_Divide_PlainUInt128(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainDivide(o.ua[i], o.ub[i]));
    i = (i + 1) % kOperands;
  }
}
// Two dependent divisions on the magnitudes, as the fixed-point quotient
// needs: the high word of the quotient and a remainder, then the low word
// from that remainder shifted by 64 bits (kept to 128 bits here, so only its
// cost is that of the quotient, not always its value).
inline u128 TwoPlainDivisions(u128 a, u128 b) {
  const bool negative = (static_cast<i128>(a) < 0) != (static_cast<i128>(b) < 0);
  if (static_cast<i128>(a) < 0) a = -a;
  if (static_cast<i128>(b) < 0) b = -b;
  const u128 high = a / b;
  const u128 low = ((a % b) << 64) / b;
  const u128 q = (high << 64) + low;
  return negative ? -q : q;
}
void BM_Divide_TwoPlainUInt128Divisions(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TwoPlainDivisions(o.ua[i], o.ub[i]));
    i = (i + 1) % kOperands;
  }
}
// The time value's division on a 128-bit type that differs from the
// library's native form only in its word division (128 by 64 bits, quotient
// known to fit a word): one hand-written x86-64 divide in place of the
// compiler's library routine. The library would carry such assembly only if
// it made the division at least 1.5 times faster.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
class HardwareWordDivision {
 public:
  using Native = tl::kestrel::osdep::UInt128Native;
  HardwareWordDivision() = default;
  HardwareWordDivision(std::uint64_t high, std::uint64_t low) : m_v(high, low) {}
  HardwareWordDivision(Native v) : m_v(v) {}  // NOLINT(google-explicit-constructor)
  std::uint64_t High() const { return m_v.High(); }
  std::uint64_t Low() const { return m_v.Low(); }
  friend HardwareWordDivision operator+(HardwareWordDivision a, HardwareWordDivision b) {
    return a.m_v + b.m_v;
  }
  friend HardwareWordDivision operator-(HardwareWordDivision a, HardwareWordDivision b) {
    return a.m_v - b.m_v;
  }
  friend HardwareWordDivision operator-(HardwareWordDivision a) { return -a.m_v; }
  friend HardwareWordDivision operator~(HardwareWordDivision a) { return ~a.m_v; }
  friend HardwareWordDivision operator<<(HardwareWordDivision a, int n) { return a.m_v << n; }
  friend HardwareWordDivision operator>>(HardwareWordDivision a, int n) { return a.m_v >> n; }
  friend bool operator==(HardwareWordDivision a, HardwareWordDivision b) { return a.m_v == b.m_v; }
  friend bool operator<(HardwareWordDivision a, HardwareWordDivision b) { return a.m_v < b.m_v; }
  static HardwareWordDivision MultiplyWords(std::uint64_t a, std::uint64_t b) {
    return Native::MultiplyWords(a, b);
  }
  // high < divisor keeps the quotient in one word, so the divide cannot fault.
  static std::uint64_t DivideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder) {
    std::uint64_t quotient;
    __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(divisor), "a"(low), "d"(high));
    return quotient;
  }

 private:
  Native m_v;
};
#define TL_BENCH_HARDWARE_WORD_DIVISION 1
#endif

template <class U>
void BM_FixedDivide(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    const U a(static_cast<std::uint64_t>(o.ua[i] >> 64), static_cast<std::uint64_t>(o.ua[i]));
    const U b(static_cast<std::uint64_t>(o.ub[i] >> 64), static_cast<std::uint64_t>(o.ub[i]));
    benchmark::DoNotOptimize(tl::kestrel::osdep::abstime_math::FixedDivide(a, b));
    i = (i + 1) % kOperands;
  }
}

BENCHMARK(BM_Divide_AbsTime);
BENCHMARK(BM_FixedDivide<tl::kestrel::osdep::UInt128Native>)->Name("BM_Divide_Native");
#if defined(TL_BENCH_HARDWARE_WORD_DIVISION)
BENCHMARK(BM_FixedDivide<HardwareWordDivision>)->Name("BM_Divide_NativeHardwareWordDivision");
#endif
BENCHMARK(BM_Divide_PlainUInt128);
BENCHMARK(BM_Divide_TwoPlainUInt128Divisions);

void BM_ToInt64Nanoseconds_AbsTime(benchmark::State& state) {
  const std::vector<AbsTime> times = Timestamps(nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    std::int32_t status = 0;
    benchmark::DoNotOptimize(times[i].ToInt64(tl::kestrel::osdep::kNanoseconds,
                                              tl::kestrel::osdep::kRoundNearestEven, &status));
    i = (i + 1) % kOperands;
  }
}
void BM_ToInt64Nanoseconds_PlainUInt128(benchmark::State& state) {
  std::vector<u128> plain;
  Timestamps(&plain);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainToNanoseconds(plain[i]));
    i = (i + 1) % kOperands;
  }
}
BENCHMARK(BM_ToInt64Nanoseconds_AbsTime);
BENCHMARK(BM_ToInt64Nanoseconds_PlainUInt128);

void BM_FileTimeRoundTrip_AbsTime(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    std::int32_t status = 0;
    benchmark::DoNotOptimize(AbsTime::FromFileTime(o.fileTimes[i])
                                 .ToInt64SinceEpoch(1601, tl::kestrel::osdep::kTicks100ns,
                                                    tl::kestrel::osdep::kRoundNearestEven,
                                                    &status));
    i = (i + 1) % kOperands;
  }
}
void BM_FileTimeRoundTrip_PlainUInt128(benchmark::State& state) {
  const Operands& o = GetOperands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainFileTimeRoundTrip(o.fileTimes[i]));
    i = (i + 1) % kOperands;
  }
}
BENCHMARK(BM_FileTimeRoundTrip_AbsTime);
BENCHMARK(BM_FileTimeRoundTrip_PlainUInt128);

}  // namespace

// ---------------------------------------------------------------------------
// Time text with fixed pictures, three fraction digits and UTC, against one
// strftime of the same fields into a buffer of the same size.

namespace {

void BM_AbsTimeToString_Utc3Digits(benchmark::State& state) {
  const std::vector<AbsTime> times = Timestamps(nullptr);
  const tl::kestrel::WChar* date = TL_W("%d/%m/%Y");
  const tl::kestrel::WChar* clock = TL_W("%H:%M:%S");
  tl::kestrel::osdep::AbsTimeToString(times[0], date, clock, 3, 0, false, nullptr);  // warm up
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tl::kestrel::osdep::AbsTimeToString(times[i], date, clock, 3, 0, false, nullptr));
    i = (i + 1) % kOperands;
  }
}
void BM_AbsTimeToString_Strftime(benchmark::State& state) {
  std::vector<::tm> fields;
  std::mt19937_64 rng(11);
  for (int i = 0; i < kOperands; ++i) {
    const time_t t = static_cast<time_t>(rng() % 4000000000ull);
    ::tm f{};
    gmtime_r(&t, &f);
    fields.push_back(f);
  }
  std::size_t i = 0;
  char buffer[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S.123", &fields[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % kOperands;
  }
}
BENCHMARK(BM_AbsTimeToString_Utc3Digits);
BENCHMARK(BM_AbsTimeToString_Strftime);

}  // namespace

#endif
