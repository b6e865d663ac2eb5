// SPDX-License-Identifier: MIT
#pragma once

// Inline bodies of AbsTime, so that callers compile the arithmetic in place.
// Included by osdep/AbsTime.h only.

#include <cstdint>
#include <cstring>

#include "osdep/AbsTimeMath.h"
#include "osdep/UInt128.h"

namespace tl::kestrel::osdep {

namespace abstime_detail {

using abstime_math::IsNegative;

constexpr std::uint64_t kFileTimeTicksTo1904 = 95616288000000000ull;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr double kTicksPerSecondDouble = 10000000.0;

inline UInt128 ToValue(const AbsTime& t) noexcept {
  return UInt128(static_cast<std::uint64_t>(t.seconds), t.fraction);
}

inline AbsTime FromValue(UInt128 v) noexcept {
  return AbsTime::FromParts(static_cast<std::int64_t>(v.High()), v.Low());
}

inline void SetStatus(std::int32_t* status, std::int32_t code) noexcept {
  if (status != nullptr && *status >= 0) *status = code;
}

// V of a double: the mantissa with its implicit one, shifted to the 2^-64
// unit and truncated; infinities and NaN saturate by sign.
inline UInt128 DoubleToValue(double x) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (exponent == 0x7FF) {
    return negative ? UInt128(std::uint64_t{1} << 63, 0)
                    : UInt128(~std::uint64_t{0} >> 1, ~std::uint64_t{0});
  }
  const UInt128 mantissa(0, (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52));
  const int shift = 1011 - exponent;
  UInt128 v;
  if (shift >= 0) {
    v = shift >= 128 ? UInt128() : mantissa >> shift;
  } else {
    v = -shift >= 128 ? UInt128() : mantissa << -shift;
  }
  return negative ? -v : v;
}

struct UnitFactor {
  std::uint64_t factor;
  bool belowSecond;  // counts of the unit are finer than seconds
};

inline UnitFactor LookUpUnit(std::int32_t unit, std::int32_t* status) noexcept {
  switch (unit) {
    case kAttoseconds:
      return {1000000000000000000ull, true};
    case kFemtoseconds:
      return {1000000000000000ull, true};
    case kPicoseconds:
      return {1000000000000ull, true};
    case kNanoseconds:
      return {1000000000ull, true};
    case kTicks100ns:
      return {10000000ull, true};
    case kMicroseconds:
      return {1000000ull, true};
    case kMilliseconds:
      return {1000ull, true};
    case kSeconds:
      return {1, true};
    case kMinutes:
      return {60, false};
    case kHours:
      return {3600, false};
    case kDays:
      return {86400, false};
    default:
      SetStatus(status, kAbsTimeBadArgument);
      return {1, true};
  }
}

// Multiplies by a whole factor modulo 2^128. An exact product outside the
// signed 128-bit range is an overflow, whatever sign the wrapped bits show: a
// product can wrap past 2^128 and come back with the sign it started with.
inline UInt128 MultiplyChecked(UInt128 v, std::uint64_t factor, std::int32_t* status) noexcept {
  const UInt128 m = abstime_math::Magnitude(v);
  // |v| * factor is (upper:low), upper holding its top two words.
  const UInt128 low = UInt128::MultiplyWords(m.Low(), factor);
  const UInt128 upper = UInt128::MultiplyWords(m.High(), factor) + UInt128(0, low.High());
  // In range: a magnitude below 2^127, or exactly 2^127 when negative.
  const UInt128 limit(0, std::uint64_t{1} << 63);
  const bool fits = upper < limit || (IsNegative(v) && upper == limit && low.Low() == 0);
  if (!fits) SetStatus(status, kAbsTimeOverflow);
  const UInt128 product(upper.Low(), low.Low());
  return IsNegative(v) ? -product : product;
}

inline UInt128 ScaleToUnits(UInt128 v, std::int32_t unit, std::int32_t* status) noexcept {
  const UnitFactor f = LookUpUnit(unit, status);
  if (f.factor == 1) return v;
  return f.belowSecond ? MultiplyChecked(v, f.factor, status)
                       : abstime_math::DivideByWord(v, f.factor);
}

inline UInt128 ScaleToSeconds(UInt128 v, std::int32_t unit, std::int32_t* status) noexcept {
  const UnitFactor f = LookUpUnit(unit, status);
  if (f.factor == 1) return v;
  return f.belowSecond ? abstime_math::DivideByWord(v, f.factor)
                       : MultiplyChecked(v, f.factor, status);
}

// Rounds V to a whole number by `mode` and checks it against [lo, hi].
// Returns the whole number (the `seconds` word of the rounded value).
inline std::int64_t RoundToWhole(UInt128 v, std::int32_t mode, std::int64_t lo, std::int64_t hi,
                                 std::int32_t* status) noexcept {
  const bool negative = IsNegative(v);
  const std::uint64_t half = std::uint64_t{1} << 63;
  // Truncate toward zero; q is the magnitude of what was removed.
  std::uint64_t q = v.Low();
  UInt128 whole(v.High(), 0);
  if (negative && q != 0) {
    q = 0 - q;  // 1 - fraction, in units of 2^-64
    whole = whole + UInt128(1, 0);
  }
  const UInt128 one(1, 0);
  const UInt128 loValue(static_cast<std::uint64_t>(lo), 0);
  const UInt128 hiValue(static_cast<std::uint64_t>(hi), 0);
  // Signed comparison of two's-complement values: flip the sign bits.
  const UInt128 flip(half, 0);
  auto above = [&](UInt128 x) { return (x + flip) > (hiValue + flip); };
  auto below = [&](UInt128 x) { return (x + flip) < (loValue + flip); };

  switch (mode) {
    case kRoundNearestEven:
      if (q > half || (q == half && (whole.High() & 1) != 0)) {
        whole = negative ? whole - one : whole + one;
      }
      break;
    case kRoundTowardZero:
      if (above(whole) || below(whole)) SetStatus(status, kAbsTimeOverflow);
      return static_cast<std::int64_t>(whole.High());
    case kRoundTowardPositive:
      if (!negative && q != 0) whole = whole + one;
      break;
    case kRoundTowardNegative:
      if (negative && q != 0) whole = whole - one;
      break;
    default:
      SetStatus(status, kAbsTimeBadArgument);
      break;
  }
  // A change of sign means the step past the whole number wrapped. A negative
  // time that rounds to zero has not overflowed, so zero is not a change.
  const bool wrapped = IsNegative(whole) != negative && whole != UInt128();
  if (wrapped || above(whole) || below(whole)) SetStatus(status, kAbsTimeOverflow);
  return static_cast<std::int64_t>(whole.High());
}

inline bool EpochOffset(std::int32_t epochYear, std::int64_t& offset) noexcept {
  switch (epochYear) {
    case 1:
      offset = -60052752000;
      return true;
    case 1601:
      offset = -9561628800;
      return true;
    case 1970:
      offset = 2082844800;
      return true;
    default:
      return false;
  }
}

// The weights of the four 32-bit parts of V, lowest first: powers of two
// divided by 2^64, fixed once for the process.
constexpr double kTwo64 = 18446744073709551616.0;
constexpr double kConversionWeights[4] = {1.0 / kTwo64, 4294967296.0 / kTwo64, kTwo64 / kTwo64,
                                          79228162514264337593543950336.0 / kTwo64};

}  // namespace abstime_detail

inline AbsTime::AbsTime(double wholeSeconds, double fractionalSeconds) noexcept {
  *this = abstime_detail::FromValue(abstime_detail::DoubleToValue(wholeSeconds) +
                                    abstime_detail::DoubleToValue(fractionalSeconds));
}

inline AbsTime AbsTime::FromFileTime(std::uint64_t fileTime) noexcept {
  const std::int64_t t = static_cast<std::int64_t>(fileTime - abstime_detail::kFileTimeTicksTo1904);
  const std::int64_t s = t / abstime_detail::kTicksPerSecond;
  const std::int64_t r = t % abstime_detail::kTicksPerSecond;
  return AbsTime(static_cast<double>(s),
                 static_cast<double>(r) / abstime_detail::kTicksPerSecondDouble);
}

inline AbsTime& AbsTime::operator+=(const AbsTime& other) noexcept {
  return *this = abstime_detail::FromValue(abstime_detail::ToValue(*this) +
                                           abstime_detail::ToValue(other));
}

inline AbsTime& AbsTime::operator-=(const AbsTime& other) noexcept {
  return *this = abstime_detail::FromValue(abstime_detail::ToValue(*this) -
                                           abstime_detail::ToValue(other));
}

inline AbsTime& AbsTime::operator*=(const AbsTime& other) noexcept {
  return *this = abstime_detail::FromValue(abstime_math::FixedMultiply(
             abstime_detail::ToValue(*this), abstime_detail::ToValue(other)));
}

inline AbsTime& AbsTime::operator/=(const AbsTime& other) noexcept {
  return *this = abstime_detail::FromValue(abstime_math::FixedDivide(
             abstime_detail::ToValue(*this), abstime_detail::ToValue(other)));
}

inline AbsTime AbsTime::operator-() const noexcept {
  return abstime_detail::FromValue(-abstime_detail::ToValue(*this));
}

inline std::int64_t AbsTime::ToInt64(std::int32_t unit, std::int32_t mode,
                                     std::int32_t* status) const noexcept {
  const UInt128 v = abstime_detail::ScaleToUnits(abstime_detail::ToValue(*this), unit, status);
  return abstime_detail::RoundToWhole(v, mode, INT64_MIN, INT64_MAX, status);
}

inline std::int32_t AbsTime::ToInt32(std::int32_t unit, std::int32_t mode,
                                     std::int32_t* status) const noexcept {
  const UInt128 v = abstime_detail::ScaleToUnits(abstime_detail::ToValue(*this), unit, status);
  const std::int64_t whole = abstime_detail::RoundToWhole(v, mode, INT32_MIN, INT32_MAX, status);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
}

inline std::int64_t AbsTime::ToInt64SinceEpoch(std::int32_t epochYear, std::int32_t unit,
                                               std::int32_t mode,
                                               std::int32_t* status) const noexcept {
  AbsTime shifted = *this;
  shifted.ShiftEpoch(epochYear, false, status);
  return shifted.ToInt64(unit, mode, status);
}

inline void AbsTime::ShiftEpoch(std::int32_t epochYear, bool toEpoch1904,
                                std::int32_t* status) noexcept {
  std::int64_t offset;
  if (!abstime_detail::EpochOffset(epochYear, offset)) {
    abstime_detail::SetStatus(status, kAbsTimeBadArgument);
    return;
  }
  if (!toEpoch1904) offset = -offset;
  const bool before = seconds < 0;
  seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) +
                                      static_cast<std::uint64_t>(offset));
  if ((offset < 0) == before && (seconds < 0) != before)
    abstime_detail::SetStatus(status, kAbsTimeOverflow);
}

inline AbsTime AbsTime::FractionalPart(std::int32_t unit) const noexcept {
  if (unit == kSeconds) return FromParts(0, fraction);
  const UInt128 v = abstime_detail::ToValue(*this);
  // For units up to a second only the part below one second is counted, the
  // time less its whole seconds toward zero: a count of the whole time in
  // picoseconds or finer would not fit in 64 bits. The result is the same.
  UInt128 wholeSeconds;
  if (abstime_detail::LookUpUnit(unit, nullptr).belowSecond) {
    wholeSeconds = UInt128(v.High(), 0);
    if (abstime_detail::IsNegative(v) && v.Low() != 0) wholeSeconds = wholeSeconds + UInt128(1, 0);
  }
  const UInt128 rest = v - wholeSeconds;
  const std::int64_t count =
      abstime_detail::FromValue(rest).ToInt64(unit, kRoundTowardZero, nullptr);
  const UInt128 counted =
      abstime_detail::ScaleToSeconds(UInt128(static_cast<std::uint64_t>(count), 0), unit, nullptr);
  return abstime_detail::FromValue(rest - counted);
}

inline double AbsTime::FractionalSeconds() const noexcept {
  UInt128 v = abstime_detail::ToValue(FractionalPart(kSeconds));
  const bool negative = abstime_detail::IsNegative(v);
  if (negative) v = -v;
  const double* w = abstime_detail::kConversionWeights;
  double f = 0.0;
  f += static_cast<double>(v.Low() & 0xFFFFFFFFu) * w[0];
  f += static_cast<double>(v.Low() >> 32) * w[1];
  f += static_cast<double>(v.High() & 0xFFFFFFFFu) * w[2];
  f += static_cast<double>(v.High() >> 32) * w[3];
  if (negative) f = -f;
  const double magnitude = f < 0 ? -f : f;
  const double tolerance = (magnitude > 1.0 ? magnitude : 1.0) * (1.0 / 4503599627370496.0);
  if (!(f < 1.0) || 1.0 - f <= tolerance) return 0.0;
  return f;
}

inline AbsTime operator+(const AbsTime& a, const AbsTime& b) noexcept { return AbsTime(a) += b; }
inline AbsTime operator-(const AbsTime& a, const AbsTime& b) noexcept { return AbsTime(a) -= b; }
inline AbsTime operator*(const AbsTime& a, const AbsTime& b) noexcept { return AbsTime(a) *= b; }
inline AbsTime operator/(const AbsTime& a, const AbsTime& b) noexcept { return AbsTime(a) /= b; }

}  // namespace tl::kestrel::osdep
