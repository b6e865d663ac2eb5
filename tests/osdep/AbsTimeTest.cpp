// SPDX-License-Identifier: MIT
#include "osdep/AbsTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "osdep/AbsTimeMath.h"
#include "osdep/UInt128.h"

namespace tl::kestrel::osdep {
namespace {

constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

#ifdef KESTREL_PORTABLE_UINT128
static_assert(std::is_same_v<UInt128, UInt128Words>, "this build checks the two-word form");
#endif

AbsTime Parts(std::uint64_t seconds, std::uint64_t fraction) {
  return AbsTime::FromParts(static_cast<std::int64_t>(seconds), fraction);
}

#define EXPECT_TIME(t, s, f)                                               \
  do {                                                                     \
    const AbsTime got_ = (t);                                              \
    EXPECT_EQ(static_cast<std::uint64_t>(got_.seconds), std::uint64_t(s)); \
    EXPECT_EQ(got_.fraction, std::uint64_t(f));                            \
  } while (0)

// ---------------------------------------------------------------------------
// The layout, the invalid time and the constructors.

TEST(AbsTime, LayoutIsFractionThenSeconds) {
  static_assert(sizeof(AbsTime) == 16);
  const AbsTime t = AbsTime::FromParts(-1, 0xC000000000000000ull);  // -0.25 s
  unsigned char bytes[16];
  std::memcpy(bytes, &t, sizeof bytes);
  std::uint64_t first, second;
  std::memcpy(&first, bytes, 8);
  std::memcpy(&second, bytes + 8, 8);
  EXPECT_EQ(first, 0xC000000000000000ull);
  EXPECT_EQ(second, ~std::uint64_t{0});
}

TEST(AbsTime, DefaultIsTheInvalidTime) {
  const AbsTime t;
  EXPECT_EQ(t.seconds, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(t.fraction, 0u);
  EXPECT_TRUE(t == InvalidAbsTime);
  EXPECT_FALSE(AbsTime(0) == InvalidAbsTime);
  AbsTime copy(AbsTime(7));
  copy = t;
  EXPECT_TRUE(copy == InvalidAbsTime);
}

TEST(AbsTime, IntegerConstructorsExtendBySign) {
  EXPECT_TIME(AbsTime(std::int32_t{-5}), -5, 0);
  EXPECT_TIME(AbsTime(std::int32_t{INT32_MIN}), std::int64_t{INT32_MIN}, 0);
  EXPECT_TIME(AbsTime(std::uint32_t{0xFFFFFFFFu}), 0xFFFFFFFFull, 0);
  EXPECT_TIME(AbsTime(std::uint32_t{0x80000000u}), 0x80000000ull, 0);
}

TEST(AbsTime, TwoDoublesFollowTheBitRule) {
  struct Row {
    double whole, fractional;
    std::uint64_t seconds, fraction;
  };
  const Row rows[] = {
#define ABSTIME_DOUBLE_CASE(w, f, s, fr) {w, f, s, fr},
#include "AbsTimeCases.inc"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.whole << " + " << row.fractional);
    EXPECT_TIME(AbsTime(row.whole, row.fractional), row.seconds, row.fraction);
  }
}

TEST(AbsTime, InfinitiesAndNaNSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const AbsTime largest = Parts(0x7FFFFFFFFFFFFFFFull, ~std::uint64_t{0});
  const AbsTime smallest = Parts(kHalf, 0);
  EXPECT_TRUE(AbsTime(inf, 0.0) == largest);
  EXPECT_TRUE(AbsTime(std::numeric_limits<double>::quiet_NaN(), 0.0) == largest);
  EXPECT_TRUE(AbsTime(-inf, 0.0) == smallest);
}

TEST(AbsTime, FromFileTime) {
  struct Row {
    std::uint64_t fileTime, seconds, fraction;
  };
  const Row rows[] = {
#define ABSTIME_FILETIME_CASE(ft, s, f) {ft, s, f},
#include "AbsTimeCases.inc"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileTime);
    EXPECT_TIME(AbsTime::FromFileTime(row.fileTime), row.seconds, row.fraction);
  }
  EXPECT_TIME(AbsTime::FromFileTime(95616288000000000ull), 0, 0);
  EXPECT_TIME(AbsTime::FromFileTime(116444736000000000ull), 2082844800, 0);
  EXPECT_TIME(AbsTime::FromFileTime(95616288000000000ull - 5000000), -1, kHalf);
}

TEST(AbsTime, NowIsBetweenTwoReadingsOfTheClock) {
  const std::int64_t since1970Floor = 1767225600;  // 2026-01-01: a clock behind this is broken
  const AbsTime now = AbsTime::Now();
  const std::int64_t unix = now.ToInt64SinceEpoch(1970, kSeconds, kRoundTowardZero, nullptr);
  EXPECT_GT(unix, since1970Floor);
  const AbsTime later = AbsTime::Now();
  EXPECT_FALSE(later < now);
}

// ---------------------------------------------------------------------------
// Arithmetic against exact integers computed outside this code.

struct ArithmeticRow {
  std::uint64_t a[2], b[2], product[2], quotient[2];
};

const std::vector<ArithmeticRow>& ArithmeticRows() {
  static const std::vector<ArithmeticRow> rows = {
#define ABSTIME_ARITHMETIC_CASE(ah, al, bh, bl, ph, pl, qh, ql) \
  {{ah, al}, {bh, bl}, {ph, pl}, {qh, ql}},
#include "AbsTimeCases.inc"
  };
  return rows;
}

// Each arithmetic check runs on both 128-bit forms.
template <class U>
class AbsTimeArithmeticForms : public testing::Test {};

#if defined(__SIZEOF_INT128__)
using UInt128Forms = testing::Types<UInt128Words, UInt128Native>;
#else
using UInt128Forms = testing::Types<UInt128Words>;
#endif
TYPED_TEST_SUITE(AbsTimeArithmeticForms, UInt128Forms);

TYPED_TEST(AbsTimeArithmeticForms, Table) {
  using U = TypeParam;
  for (const ArithmeticRow& row : ArithmeticRows()) {
    SCOPED_TRACE(testing::Message() << std::hex << row.a[0] << ':' << row.a[1] << " op " << row.b[0]
                                    << ':' << row.b[1]);
    const U a(row.a[0], row.a[1]), b(row.b[0], row.b[1]);
    const U p = abstime_math::FixedMultiply(a, b);
    EXPECT_EQ(p.High(), row.product[0]);
    EXPECT_EQ(p.Low(), row.product[1]);
    const U q = abstime_math::FixedDivide(a, b);
    EXPECT_EQ(q.High(), row.quotient[0]);
    EXPECT_EQ(q.Low(), row.quotient[1]);
  }
}

TEST(AbsTimeArithmetic, TableThroughTheOperators) {
  for (const ArithmeticRow& row : ArithmeticRows()) {
    const AbsTime a = Parts(row.a[0], row.a[1]), b = Parts(row.b[0], row.b[1]);
    SCOPED_TRACE(testing::Message() << std::hex << row.a[0] << ':' << row.a[1] << " op " << row.b[0]
                                    << ':' << row.b[1]);
    EXPECT_TIME(a * b, row.product[0], row.product[1]);
    EXPECT_TIME(a / b, row.quotient[0], row.quotient[1]);
    AbsTime c = a;
    c *= b;
    EXPECT_TIME(c, row.product[0], row.product[1]);
    c = a;
    c /= b;
    EXPECT_TIME(c, row.quotient[0], row.quotient[1]);
  }
}

TEST(AbsTimeArithmetic, AdditionSubtractionNegationWrap) {
  const AbsTime largest = Parts(0x7FFFFFFFFFFFFFFFull, ~std::uint64_t{0});
  const AbsTime smallest = Parts(kHalf, 0);
  const AbsTime tick = Parts(0, 1);
  EXPECT_TRUE(largest + tick == smallest);
  EXPECT_TRUE(smallest - tick == largest);
  EXPECT_TRUE(-smallest == smallest);
  EXPECT_TIME(-Parts(0, 1), ~std::uint64_t{0}, ~std::uint64_t{0});
  EXPECT_TIME(-AbsTime(1), ~std::uint64_t{0}, 0);
  // Carry and borrow between the words.
  EXPECT_TIME(Parts(1, kHalf) + Parts(2, kHalf), 4, 0);
  EXPECT_TIME(Parts(1, 0) - Parts(0, kHalf), 0, kHalf);
  EXPECT_TIME(AbsTime(3) + std::int32_t{-5}, -2, 0);
  EXPECT_TIME(AbsTime(3) - std::int32_t{5}, -2, 0);
  AbsTime t(10);
  t += Parts(0, kHalf);
  t -= std::int32_t{11};
  EXPECT_TIME(t, -1, kHalf);  // -0.5 s
  t += std::int32_t{1};
  EXPECT_TIME(t, 0, kHalf);
  // An unsigned count is zero-extended, as by its constructor: above INT32_MAX
  // it adds, and takes away, more than two billion seconds.
  EXPECT_TIME(AbsTime(3) + 3000000000u, 3000000003, 0);
  EXPECT_TIME(AbsTime(3) - 0xFFFFFFFFu, 3 - 0xFFFFFFFFll, 0);
  t += 3000000000u;
  EXPECT_TIME(t, 3000000000, kHalf);
  t -= std::uint32_t{3000000001u};
  EXPECT_TIME(t, -1, kHalf);
}

// Whether `time op value` compiles, for each operator that takes a 32-bit
// number of seconds.
template <class T, class = void>
struct Adds : std::false_type {};
template <class T>
struct Adds<T, std::void_t<decltype(std::declval<AbsTime&>() + std::declval<T>())>>
    : std::true_type {};
template <class T, class = void>
struct Subtracts : std::false_type {};
template <class T>
struct Subtracts<T, std::void_t<decltype(std::declval<AbsTime&>() - std::declval<T>())>>
    : std::true_type {};
template <class T, class = void>
struct AddsInPlace : std::false_type {};
template <class T>
struct AddsInPlace<T, std::void_t<decltype(std::declval<AbsTime&>() += std::declval<T>())>>
    : std::true_type {};
template <class T, class = void>
struct SubtractsInPlace : std::false_type {};
template <class T>
struct SubtractsInPlace<T, std::void_t<decltype(std::declval<AbsTime&>() -= std::declval<T>())>>
    : std::true_type {};
template <class T, class = void>
struct Compares : std::false_type {};
template <class T>
struct Compares<T, std::void_t<decltype(std::declval<AbsTime&>() == std::declval<T>()),
                               decltype(std::declval<AbsTime&>() != std::declval<T>()),
                               decltype(std::declval<AbsTime&>() < std::declval<T>()),
                               decltype(std::declval<AbsTime&>() > std::declval<T>())>>
    : std::true_type {};
template <class T, class = void>
struct ComparesAny : std::false_type {};
template <class T>
struct ComparesAny<T, std::void_t<decltype(std::declval<AbsTime&>() < std::declval<T>())>>
    : std::true_type {};
template <class T>
constexpr bool kAnyOperator = Adds<T>::value || Subtracts<T>::value || AddsInPlace<T>::value ||
                              SubtractsInPlace<T>::value || ComparesAny<T>::value;
template <class T>
constexpr bool kEveryOperator = Adds<T>::value&& Subtracts<T>::value&& AddsInPlace<T>::value&&
    SubtractsInPlace<T>::value&& Compares<T>::value;

// A signed or unsigned 32-bit number of seconds, and times, take part; any
// other number would be narrowed to one of them without a word and does not
// compile.
static_assert(kEveryOperator<std::int32_t> && kEveryOperator<const std::int32_t&>);
static_assert(kEveryOperator<std::uint32_t> && kEveryOperator<const std::uint32_t&>);
static_assert(kEveryOperator<decltype(3000000000u)> && kEveryOperator<decltype(0xFFFFFFFFu)>);
static_assert(kEveryOperator<AbsTime>);
static_assert(!kAnyOperator<std::int64_t> && !kAnyOperator<std::uint64_t> && !kAnyOperator<long> &&
              !kAnyOperator<short> && !kAnyOperator<char> && !kAnyOperator<bool> &&
              !kAnyOperator<double> && !kAnyOperator<float> && !kAnyOperator<const unsigned long&>);

TEST(AbsTimeArithmetic, ComparisonsAreSigned128Bit) {
  const AbsTime ordered[] = {Parts(kHalf, 0),
                             Parts(kHalf, 1),
                             AbsTime(-2),
                             Parts(-1, kHalf),
                             Parts(-1, ~std::uint64_t{0}),
                             AbsTime(0),
                             Parts(0, 1),
                             AbsTime(1),
                             Parts(1, kHalf),
                             Parts(0x7FFFFFFFFFFFFFFFull, ~std::uint64_t{0})};
  const int n = sizeof ordered / sizeof ordered[0];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(testing::Message() << i << " vs " << j);
      EXPECT_EQ(ordered[i] < ordered[j], i < j);
      EXPECT_EQ(ordered[i] > ordered[j], i > j);
      EXPECT_EQ(ordered[i] == ordered[j], i == j);
      EXPECT_EQ(ordered[i] != ordered[j], i != j);
    }
  }
  // Against a 32-bit number of seconds.
  EXPECT_TRUE(AbsTime(-2) == std::int32_t{-2});
  EXPECT_TRUE(Parts(-1, kHalf) > std::int32_t{-1});
  EXPECT_TRUE(Parts(-1, kHalf) < std::int32_t{0});
  EXPECT_TRUE(Parts(2, 1) != std::int32_t{2});
  EXPECT_TRUE(Parts(kHalf, 0) < std::int32_t{INT32_MIN});
  // An unsigned number compares zero-extended.
  EXPECT_TRUE(AbsTime(3000000000u) == 3000000000u);
  EXPECT_TRUE(AbsTime(-1) < 0xFFFFFFFFu);
  EXPECT_TRUE(Parts(0xFFFFFFFF, 1) > 0xFFFFFFFFu);
  EXPECT_TRUE(AbsTime(-1) != 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// Random operands against a wider reference: 256-bit schoolbook products and
// bit-by-bit long division over 32-bit limbs.

struct Wide {
  std::uint32_t limb[8] = {};  // lowest first

  static Wide Of(std::uint64_t high, std::uint64_t low) {
    Wide w;
    w.limb[0] = static_cast<std::uint32_t>(low);
    w.limb[1] = static_cast<std::uint32_t>(low >> 32);
    w.limb[2] = static_cast<std::uint32_t>(high);
    w.limb[3] = static_cast<std::uint32_t>(high >> 32);
    return w;
  }
  std::uint64_t Word(int i) const { return (std::uint64_t{limb[2 * i + 1]} << 32) | limb[2 * i]; }
  bool Bit(int i) const { return ((limb[i / 32] >> (i % 32)) & 1) != 0; }
};

Wide WideMultiply(const Wide& a, const Wide& b) {
  Wide r;
  for (int i = 0; i < 8; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; i + j < 8; ++j) {
      const std::uint64_t t = std::uint64_t{a.limb[i]} * b.limb[j] + r.limb[i + j] + carry;
      r.limb[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return r;
}

bool WideLess(const Wide& a, const Wide& b) {
  for (int i = 7; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  }
  return false;
}

Wide WideDivide(const Wide& n, const Wide& d) {
  Wide q, r;
  for (int i = 255; i >= 0; --i) {
    for (int k = 7; k > 0; --k) r.limb[k] = (r.limb[k] << 1) | (r.limb[k - 1] >> 31);
    r.limb[0] = (r.limb[0] << 1) | (n.Bit(i) ? 1 : 0);
    if (!WideLess(r, d)) {
      std::int64_t borrow = 0;
      for (int k = 0; k < 8; ++k) {
        const std::int64_t t = std::int64_t{r.limb[k]} - d.limb[k] - borrow;
        r.limb[k] = static_cast<std::uint32_t>(t);
        borrow = t < 0 ? 1 : 0;
      }
      q.limb[i / 32] |= std::uint32_t{1} << (i % 32);
    }
  }
  return q;
}

struct Pair {
  std::uint64_t high, low;
};

Pair Negate(Pair p) {
  const std::uint64_t low = 0 - p.low;
  return {~p.high + (p.low == 0 ? 1 : 0), low};
}

Pair ReferenceMultiply(Pair a, Pair b) {
  const bool na = (a.high >> 63) != 0, nb = (b.high >> 63) != 0;
  if (na) a = Negate(a);
  if (nb) b = Negate(b);
  const Wide p = WideMultiply(Wide::Of(a.high, a.low), Wide::Of(b.high, b.low));
  Pair r{p.Word(2), p.Word(1)};
  if (p.Bit(63)) r = Pair{r.high + (r.low == ~std::uint64_t{0} ? 1 : 0), r.low + 1};
  return na != nb ? Negate(r) : r;
}

Pair ReferenceDivide(Pair a, Pair b) {
  const bool na = (a.high >> 63) != 0, nb = (b.high >> 63) != 0;
  if (na) a = Negate(a);
  if (nb) b = Negate(b);
  Wide n;  // |a| * 2^64
  n.limb[2] = static_cast<std::uint32_t>(a.low);
  n.limb[3] = static_cast<std::uint32_t>(a.low >> 32);
  n.limb[4] = static_cast<std::uint32_t>(a.high);
  n.limb[5] = static_cast<std::uint32_t>(a.high >> 32);
  const Wide q = WideDivide(n, Wide::Of(b.high, b.low));
  const Pair r{q.Word(1), q.Word(0)};
  return na != nb ? Negate(r) : r;
}

// Operands that reach every path: all widths, values next to powers of two,
// both signs, the extremes.
Pair RandomOperand(std::mt19937_64& rng) {
  const int kind = static_cast<int>(rng() % 5);
  Pair p{0, 0};
  switch (kind) {
    case 0: {  // a random width
      const int bits = 1 + static_cast<int>(rng() % 128);
      p = {rng(), rng()};
      if (bits <= 64) {
        p = {0, p.low >> (64 - bits)};
      } else if (bits < 128) {
        p.high >>= 128 - bits;
      }
      break;
    }
    case 1: {  // next to a power of two
      const int bit = static_cast<int>(rng() % 128);
      p = bit < 64 ? Pair{0, std::uint64_t{1} << bit} : Pair{std::uint64_t{1} << (bit - 64), 0};
      const std::uint64_t delta = rng() % 3;
      if (rng() % 2) {
        p = {p.high + (p.low + delta < p.low ? 1 : 0), p.low + delta};
      } else {
        p = {p.high - (p.low < delta ? 1 : 0), p.low - delta};
      }
      break;
    }
    case 2:  // whole seconds, as the unit factors are
      p = {rng() % 100000, 0};
      break;
    case 3: {  // the extremes
      const Pair extremes[] = {{kHalf, 0}, {kHalf - 1, ~std::uint64_t{0}},         {0, 1},
                               {0, 0},     {~std::uint64_t{0}, ~std::uint64_t{0}}, {1, 0}};
      p = extremes[rng() % 6];
      break;
    }
    default:
      p = {rng(), rng()};
      break;
  }
  if (rng() % 2) p = Negate(p);
  return p;
}

TYPED_TEST(AbsTimeArithmeticForms, RandomOperandsMatchTheWideReference) {
  using U = TypeParam;
  std::mt19937_64 rng(1);
  for (int i = 0; i < 20000; ++i) {
    const Pair a = RandomOperand(rng), b = RandomOperand(rng);
    SCOPED_TRACE(testing::Message()
                 << std::hex << a.high << ':' << a.low << " op " << b.high << ':' << b.low);
    const U ua(a.high, a.low), ub(b.high, b.low);
    const Pair product = ReferenceMultiply(a, b);
    const U p = abstime_math::FixedMultiply(ua, ub);
    ASSERT_EQ(p.High(), product.high);
    ASSERT_EQ(p.Low(), product.low);
    if (b.high == 0 && b.low == 0) continue;
    const Pair quotient = ReferenceDivide(a, b);
    const U q = abstime_math::FixedDivide(ua, ub);
    ASSERT_EQ(q.High(), quotient.high);
    ASSERT_EQ(q.Low(), quotient.low);
  }
}

// Dividends a few units away from a small multiple of the divisor: the digit
// estimated from the top words is then at its largest or off by the most, and
// the divisor's top word can equal the remainder's, which random operands of
// full width almost never reach.
TYPED_TEST(AbsTimeArithmeticForms, NearMultiplesMatchTheWideReference) {
  using U = TypeParam;
  std::mt19937_64 rng(4);
  for (int i = 0; i < 20000; ++i) {
    const int bits = 1 + static_cast<int>(rng() % 125);  // k * b stays below 2^127
    Pair b = {rng(), rng()};
    if (bits <= 64) {
      b = {0, (b.low >> (64 - bits)) | (std::uint64_t{1} << (bits - 1))};
    } else {
      b.high = (b.high >> (128 - bits)) | (std::uint64_t{1} << (bits - 65));
    }
    Pair a{0, 0};
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      a = {a.high + b.high + (a.low + b.low < a.low ? 1 : 0), a.low + b.low};
    }
    const std::uint64_t delta = rng() % 4;
    if (rng() % 2) {
      a = {a.high - (a.low < delta ? 1 : 0), a.low - delta};
    } else {
      a = {a.high + (a.low + delta < a.low ? 1 : 0), a.low + delta};
    }
    if (a.high == 0 && a.low == 0) continue;
    if (rng() % 2) a = Negate(a);
    if (rng() % 2) b = Negate(b);
    SCOPED_TRACE(testing::Message()
                 << std::hex << a.high << ':' << a.low << " / " << b.high << ':' << b.low);
    const Pair quotient = ReferenceDivide(a, b);
    const U q = abstime_math::FixedDivide(U(a.high, a.low), U(b.high, b.low));
    ASSERT_EQ(q.High(), quotient.high);
    ASSERT_EQ(q.Low(), quotient.low);
  }
}

#if defined(__SIZEOF_INT128__)

// The two forms agree on every primitive the arithmetic is built from.
TEST(UInt128, TwoWordFormMatchesNativeForm) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const Pair a = RandomOperand(rng), b = RandomOperand(rng);
    const UInt128Words wa(a.high, a.low), wb(b.high, b.low);
    const UInt128Native na(a.high, a.low), nb(b.high, b.low);
    auto same = [](UInt128Words w, UInt128Native n) {
      return w.High() == n.High() && w.Low() == n.Low();
    };
    SCOPED_TRACE(testing::Message()
                 << std::hex << a.high << ':' << a.low << ", " << b.high << ':' << b.low);
    ASSERT_TRUE(same(wa + wb, na + nb));
    ASSERT_TRUE(same(wa - wb, na - nb));
    ASSERT_TRUE(same(-wa, -na));
    ASSERT_TRUE(same(~wa, ~na));
    ASSERT_TRUE(same(wa * wb, na * nb));
    const int shift = static_cast<int>(rng() % 128);
    ASSERT_TRUE(same(wa << shift, na << shift));
    ASSERT_TRUE(same(wa >> shift, na >> shift));
    ASSERT_EQ(wa < wb, na < nb);
    ASSERT_EQ(wa <= wb, na <= nb);
    ASSERT_EQ(wa == wb, na == nb);
    ASSERT_TRUE(same(UInt128Words::MultiplyWords(a.low, b.high),
                     UInt128Native::MultiplyWords(a.low, b.high)));
    const std::uint64_t divisor = b.low == 0 ? 1 : b.low;
    const std::uint64_t high = a.high % divisor;
    std::uint64_t rw, rn;
    ASSERT_EQ(UInt128Words::DivideWords(high, a.low, divisor, rw),
              UInt128Native::DivideWords(high, a.low, divisor, rn));
    ASSERT_EQ(rw, rn);
  }
}
#endif

// ---------------------------------------------------------------------------
// Conversions to counts.

TEST(AbsTimeConversion, TableOfUnitsModesAndLimits) {
  struct Row {
    std::uint64_t seconds, fraction;
    std::int32_t unit, mode;
    std::int64_t to64;
    std::int32_t status64, to32, status32;
  };
  const Row rows[] = {
#define ABSTIME_CONVERSION_CASE(s, f, u, m, r64, s64, r32, s32) \
  {s, f, static_cast<std::int32_t>(u), m, r64, s64, r32, s32},
#include "AbsTimeCases.inc"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.seconds << ':' << row.fraction << " unit "
                                    << row.unit << std::dec << " mode " << row.mode);
    const AbsTime t = Parts(row.seconds, row.fraction);
    std::int32_t status = 0;
    EXPECT_EQ(t.ToInt64(row.unit, row.mode, &status), row.to64);
    EXPECT_EQ(status, row.status64);
    status = 0;
    EXPECT_EQ(t.ToInt32(row.unit, row.mode, &status), row.to32);
    EXPECT_EQ(status, row.status32);
    // A missing status pointer changes nothing but the report.
    EXPECT_EQ(t.ToInt64(row.unit, row.mode, nullptr), row.to64);
  }
}

TEST(AbsTimeConversion, RoundingModesOnHalves) {
  struct Row {
    AbsTime time;
    std::int32_t mode;
    std::int64_t expected;
  };
  const Row rows[] = {
      {Parts(2, kHalf), kRoundNearestEven, 2},
      {Parts(3, kHalf), kRoundNearestEven, 4},
      {Parts(-3, kHalf), kRoundNearestEven, -2},
      {Parts(-4, kHalf), kRoundNearestEven, -4},
      {Parts(-3, kHalf), kRoundTowardPositive, -2},
      {Parts(-3, kHalf), kRoundTowardNegative, -3},
      {Parts(-3, kHalf), kRoundTowardZero, -2},
      {Parts(2, 3 * (kHalf / 2)), kRoundTowardZero, 2},
      {Parts(2, 1), kRoundTowardPositive, 3},
      {Parts(2, 1), kRoundTowardNegative, 2},
      {Parts(2, kHalf + 1), kRoundNearestEven, 3},
      {Parts(-1, 1), kRoundNearestEven, -1},
      {Parts(-1, ~std::uint64_t{0}), kRoundNearestEven, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.time.seconds << ':' << row.time.fraction << " mode " << row.mode);
    std::int32_t status = 0;
    EXPECT_EQ(row.time.ToInt64(kSeconds, row.mode, &status), row.expected);
    EXPECT_EQ(status, 0);
  }
}

TEST(AbsTimeConversion, StatusReportsAndKeepsTheFirstFailure) {
  std::int32_t status = 0;
  EXPECT_EQ(AbsTime(std::uint32_t{0x80000000u}).ToInt32(kSeconds, kRoundNearestEven, &status),
            INT32_MIN);
  EXPECT_EQ(status, kAbsTimeOverflow);

  status = 0;
  EXPECT_EQ(AbsTime(90).ToInt64(0x12345678, kRoundNearestEven, &status), 90);  // factor 1
  EXPECT_EQ(status, kAbsTimeBadArgument);

  // The unknown unit comes first; the overflow that follows is not recorded.
  status = 0;
  AbsTime(std::uint32_t{0x80000000u}).ToInt32(0x12345678, kRoundNearestEven, &status);
  EXPECT_EQ(status, kAbsTimeBadArgument);

  // An earlier failure stays; a caller's positive value is overwritten.
  status = -1;
  AbsTime(std::uint32_t{0x80000000u}).ToInt32(kSeconds, kRoundNearestEven, &status);
  EXPECT_EQ(status, -1);
  status = 5;
  AbsTime(std::uint32_t{0x80000000u}).ToInt32(kSeconds, kRoundNearestEven, &status);
  EXPECT_EQ(status, kAbsTimeOverflow);

  // Success leaves the status as the caller set it.
  status = 5;
  EXPECT_EQ(AbsTime(7).ToInt64(kMilliseconds, kRoundTowardZero, &status), 7000);
  EXPECT_EQ(status, 5);

  // An unknown mode keeps the truncated value.
  status = 0;
  EXPECT_EQ(Parts(7, kHalf + 1).ToInt64(kSeconds, 0, &status), 7);
  EXPECT_EQ(status, kAbsTimeBadArgument);

  // A multiplication whose sign flips is an overflow.
  status = 0;
  AbsTime(std::uint32_t{1u << 31}).ToInt64(kAttoseconds, kRoundTowardZero, &status);
  EXPECT_EQ(status, kAbsTimeOverflow);

  // The status may be left out; a failure then goes unreported.
  EXPECT_EQ(AbsTime(7).ToInt64(kMilliseconds, kRoundTowardZero), 7000);
  EXPECT_EQ(AbsTime(std::uint32_t{0x80000000u}).ToInt32(kSeconds, kRoundNearestEven), INT32_MIN);
  EXPECT_EQ(AbsTime(0).ToInt64SinceEpoch(1970, kSeconds, kRoundNearestEven), -2082844800);
}

// A count whose exact product with the unit's factor leaves the 128-bit range
// is an overflow even when the wrapped product keeps its sign (18.45 s in
// attoseconds wraps to 0). The returned bits are those of the wrapped count.
TEST(AbsTimeConversion, CountsThatDoNotFitAreOverflows) {
  struct Row {
    const char* name;
    AbsTime time;
    std::int32_t unit;
    std::int64_t count;
    std::int32_t status;
  };
  const std::int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  const Row rows[] = {
      {"9.22 s, the largest in attoseconds", Parts(9, 0x392EE8E921D5D073), kAttoseconds, kMax, 0},
      {"just past it", Parts(9, 0x392EE8E921D5D074), kAttoseconds, kMin + 1, kAbsTimeOverflow},
      {"18.45 s in attoseconds", Parts(18, 0x725DD1D243ABA0E8), kAttoseconds, 0, kAbsTimeOverflow},
      {"27.67 s in attoseconds", Parts(27, 0xAB8CBABB6581715C), kAttoseconds, kMin + 1,
       kAbsTimeOverflow},
      {"19 s in attoseconds", AbsTime(19), kAttoseconds, 553255926290448384, kAbsTimeOverflow},
      {"2025-08-18 in picoseconds", AbsTime::FromParts(3838371200, 0), kPicoseconds,
       1448432668413263872, kAbsTimeOverflow},
      {"the largest in femtoseconds", Parts(0x2407, 0x5F3DCEAC2B3643E7), kFemtoseconds, kMax, 0},
      {"the largest in picoseconds", Parts(0x8CBCCC, 0x096F5088CBF93F87), kPicoseconds, kMax, 0},
      {"just past it", Parts(0x8CBCCC, 0x096F5088CBF93F88), kPicoseconds, kMin + 1,
       kAbsTimeOverflow},
      {"the largest in nanoseconds", Parts(0x225C17D04, 0xDAD2965CC5A02A23), kNanoseconds, kMax, 0},
      {"the smallest in nanoseconds", -Parts(0x225C17D04, 0xDAD2965CC5A02A23), kNanoseconds,
       kMin + 1, 0},
      {"just past it", -Parts(0x225C17D04, 0xDAD2965CC5A02A24), kNanoseconds, kMax,
       kAbsTimeOverflow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::int32_t status = 0;
    EXPECT_EQ(row.time.ToInt64(row.unit, kRoundTowardZero, &status), row.count);
    EXPECT_EQ(status, row.status);
    status = 0;
    EXPECT_EQ(row.time.ToInt32(row.unit, kRoundTowardZero, &status),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(row.count)));
    EXPECT_EQ(status, row.status != 0 || row.count != static_cast<std::int32_t>(row.count)
                          ? kAbsTimeOverflow
                          : 0);
  }
  // The epoch form counts the same way: now since 1970 in picoseconds.
  std::int32_t status = 0;
  AbsTime::FromParts(3838371200, 0)
      .ToInt64SinceEpoch(1970, kPicoseconds, kRoundNearestEven, &status);
  EXPECT_EQ(status, kAbsTimeOverflow);
}

TEST(AbsTimeConversion, NegativeTimesRoundingToZeroAreNotOverflows) {
  const AbsTime t = Parts(-1, 0xC000000000000000ull);  // -0.25 s
  for (std::int32_t mode : {kRoundNearestEven, kRoundTowardZero, kRoundTowardPositive}) {
    SCOPED_TRACE(mode);
    std::int32_t status = 0;
    EXPECT_EQ(t.ToInt64(kSeconds, mode, &status), 0);
    EXPECT_EQ(status, 0);
  }
}

TEST(AbsTimeConversion, EpochsAndFileTimeRoundTrip) {
  std::int32_t status = 0;
  const AbsTime t(0);
  EXPECT_EQ(t.ToInt64SinceEpoch(1970, kSeconds, kRoundNearestEven, &status), -2082844800);
  EXPECT_EQ(t.ToInt64SinceEpoch(1601, kSeconds, kRoundNearestEven, &status), 9561628800);
  EXPECT_EQ(t.ToInt64SinceEpoch(1, kSeconds, kRoundNearestEven, &status), 60052752000);
  EXPECT_EQ(status, 0);

  std::mt19937_64 rng(4);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t fileTime = rng() >> (1 + rng() % 60);  // below 2^63, every magnitude
    if (i < 3) fileTime = (std::uint64_t{1} << 63) - 1 - static_cast<std::uint64_t>(i);
    SCOPED_TRACE(fileTime);
    status = 0;
    const AbsTime t2 = AbsTime::FromFileTime(fileTime);
    ASSERT_EQ(t2.ToInt64SinceEpoch(1601, kTicks100ns, kRoundNearestEven, &status),
              static_cast<std::int64_t>(fileTime));
    ASSERT_EQ(status, 0);
  }
}

TEST(AbsTimeConversion, EpochShift) {
  struct Row {
    AbsTime start;
    std::int32_t year;
    bool into1904;
    AbsTime expected;
    std::int32_t status;
  };
  const AbsTime fraction = Parts(0, 123);
  const Row rows[] = {
      {AbsTime(0), 1970, true, AbsTime::FromParts(2082844800, 0), 0},
      {AbsTime(0), 1970, false, AbsTime::FromParts(-2082844800, 0), 0},
      {fraction, 1601, true, AbsTime::FromParts(-9561628800, 123), 0},
      {fraction, 1, false, AbsTime::FromParts(60052752000, 123), 0},
      {fraction, 2000, true, fraction, kAbsTimeBadArgument},
      {fraction, 1904, false, fraction, kAbsTimeBadArgument},
      // Past the ends of the seconds word: wraps and reports.
      {AbsTime::FromParts(INT64_MAX - 5, 0), 1970, true,
       AbsTime::FromParts(INT64_MIN + 2082844794, 0), kAbsTimeOverflow},
      {AbsTime::FromParts(INT64_MIN + 5, 0), 1, true,
       AbsTime::FromParts(INT64_MAX - 60052751994, 0), kAbsTimeOverflow},
      // Crossing zero is no overflow.
      {AbsTime(-5), 1970, true, AbsTime::FromParts(2082844795, 0), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.start.seconds << " year " << row.year);
    AbsTime t = row.start;
    std::int32_t status = 0;
    t.ShiftEpoch(row.year, row.into1904, &status);
    EXPECT_TRUE(t == row.expected) << t.seconds << ':' << t.fraction;
    EXPECT_EQ(status, row.status);
  }
  std::int32_t status = 0;
  EXPECT_EQ(AbsTime(5).ToInt64SinceEpoch(2000, kSeconds, kRoundNearestEven, &status), 5);
  EXPECT_EQ(status, kAbsTimeBadArgument);
}

TEST(AbsTimeConversion, FractionalPartAndSeconds) {
  const AbsTime quarterBelowZero = Parts(-1, 0xC000000000000000ull);
  EXPECT_TIME(quarterBelowZero.FractionalPart(kSeconds), 0, 0xC000000000000000ull);
  EXPECT_DOUBLE_EQ(quarterBelowZero.FractionalSeconds(), 0.75);
  EXPECT_DOUBLE_EQ(Parts(12, kHalf).FractionalSeconds(), 0.5);
  EXPECT_EQ(AbsTime(12).FractionalSeconds(), 0.0);
  // Just below one second rounds to a double of 1 and is reported as 0.
  EXPECT_EQ(Parts(3, ~std::uint64_t{0}).FractionalSeconds(), 0.0);
  EXPECT_EQ(Parts(3, ~std::uint64_t{0} - 4096).FractionalSeconds(), 0.0);
  const double below = Parts(3, 0xFFFFFFFFFFFF0000ull).FractionalSeconds();
  EXPECT_LT(below, 1.0);
  EXPECT_GT(below, 0.9999999999);

  // 2.0015 s in milliseconds leaves 0.5 ms.
  const AbsTime t = AbsTime(2) + Parts(0, 0x00624DD2F1A9FBE7ull);  // 0.0015 s
  const AbsTime rest = t.FractionalPart(kMilliseconds);
  EXPECT_EQ(rest.seconds, 0);
  EXPECT_NEAR(rest.FractionalSeconds(), 0.0005, 1e-15);
  // Units finer than a microsecond at a present-day time, whose count of the
  // whole time would not fit: a whole second leaves nothing, and 0.0015 s
  // past one (or before one) leaves what is below a whole count.
  EXPECT_TIME(AbsTime::FromFileTime(134000000000000000ull).FractionalPart(kPicoseconds), 0, 0);
  const AbsTime late = Parts(3838371200, 0x00624DD2F1A9FBE7ull);
  EXPECT_TIME(late.FractionalPart(kPicoseconds), 0, 0x1197998);
  EXPECT_TIME(late.FractionalPart(kAttoseconds), 0, 0x13);
  EXPECT_TIME((-late).FractionalPart(kPicoseconds), ~std::uint64_t{0}, 0xFFFFFFFFFEE68668ull);
  // Minutes: 130 s leaves 10 s.
  EXPECT_TIME(AbsTime(130).FractionalPart(kMinutes), 10, 0);
  // Toward zero for negative times: -130 s leaves -10 s.
  EXPECT_TIME(AbsTime(-130).FractionalPart(kMinutes), -10, 0);
}

}  // namespace
}  // namespace tl::kestrel::osdep
