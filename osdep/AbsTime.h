// SPDX-License-Identifier: MIT
#pragma once

// An absolute time: a signed 128-bit fixed-point count of seconds since
// 1904-01-01 00:00:00 UTC. `seconds` is the high 64 bits (signed) and
// `fraction` the low 64 bits (unsigned, units of 2^-64 s); read together they
// form one two's-complement number V and the time is V / 2^64 seconds.
//
// The fraction is always a non-negative offset added to `seconds`, so a
// negative time rounds its whole part down: -0.25 s is seconds = -1 and
// fraction = 0.75 * 2^64 (0xC000000000000000), because -1 + 0.75 = -0.25.
// Arithmetic works on V and wraps modulo 2^128.

#include <cstdint>
#include <type_traits>

#include "osdep/kestrel_export.h"

namespace tl::kestrel::osdep {

namespace abstime_detail {
/// Arithmetic types other than the 32-bit integers that would reach the
/// whole-second operators only by a silent conversion (1.5, INT64_MAX, -1L).
template <class T>
constexpr bool kNarrowed =
    std::is_arithmetic_v<T> && !std::is_same_v<std::remove_cv_t<T>, std::int32_t> &&
    !std::is_same_v<std::remove_cv_t<T>, std::uint32_t>;
}  // namespace abstime_detail

/// Codes of the units a time converts to. Below one second the code is the
/// seconds code plus the unit's decimal exponent.
enum TimeUnit : std::int32_t {
  kAttoseconds = 0x36CAD7B7,
  kFemtoseconds = 0x36CAD7BA,
  kPicoseconds = 0x36CAD7BD,
  kNanoseconds = 0x36CAD7C0,
  kTicks100ns = 0x36CAD7C2,
  kMicroseconds = 0x36CAD7C3,
  kMilliseconds = 0x36CAD7C6,
  kSeconds = 0x36CAD7C9,
  kMinutes = 0x36CAD7CB,
  kHours = 0x36CAD7CD,
  kDays = 0x36CAD7CF,
};

enum RoundingMode : std::int32_t {
  kRoundNearestEven = 1,
  kRoundTowardZero = 2,
  kRoundTowardPositive = 3,
  kRoundTowardNegative = 4,
};

/// Status codes stored through the optional status pointers. A conversion
/// stores its code only when *status is not already negative, so the first
/// failure is kept; a null pointer discards it.
constexpr std::int32_t kAbsTimeBadArgument = -50003;  // unknown unit, mode or epoch year
constexpr std::int32_t kAbsTimeOverflow = -50175;     // overflow or result out of range

/// A point in time: a signed 128-bit count of 2^-64 s since 1904-01-01 UTC,
/// whole seconds in `seconds` and a non-negative fraction in `fraction`.
class KESTREL_API AbsTime {
 public:
  /// The invalid time: seconds -2^63, fraction 0.
  constexpr AbsTime() noexcept : fraction(0), seconds(INT64_MIN) {}
  /// That many whole seconds since 1904.
  constexpr explicit AbsTime(std::int32_t wholeSeconds) noexcept
      : fraction(0), seconds(wholeSeconds) {}
  /// That many whole seconds since 1904.
  constexpr explicit AbsTime(std::uint32_t wholeSeconds) noexcept
      : fraction(0), seconds(static_cast<std::int64_t>(wholeSeconds)) {}
  /// Each double is truncated toward zero at 2^-64 s; infinities and NaN
  /// become the smallest (negative) or largest value; the two are added.
  AbsTime(double wholeSeconds, double fractionalSeconds) noexcept;

  /// The two halves of V as they are stored.
  static constexpr AbsTime FromParts(std::int64_t seconds, std::uint64_t fraction) noexcept {
    AbsTime t;
    t.seconds = seconds;
    t.fraction = fraction;
    return t;
  }

  /// From a Windows file time: 100-ns ticks since 1601-01-01 00:00:00 UTC.
  static AbsTime FromFileTime(std::uint64_t fileTime) noexcept;
  /// The system clock, read as a file time.
  static AbsTime Now();

  /// Declared inline here (defined in AbsTimeInline.h) because the members
  /// below use them first: a DLL build must not take them for imports.
  inline AbsTime& operator+=(const AbsTime& other) noexcept;
  /// Subtracts `other`, wrapping at the ends of the 128-bit range.
  inline AbsTime& operator-=(const AbsTime& other) noexcept;
  /// Adds whole seconds.
  AbsTime& operator+=(std::int32_t wholeSeconds) noexcept { return *this += AbsTime(wholeSeconds); }
  /// Subtracts whole seconds.
  AbsTime& operator-=(std::int32_t wholeSeconds) noexcept { return *this -= AbsTime(wholeSeconds); }
  /// Adds an unsigned count of whole seconds (3000000000u adds 3e9 s).
  AbsTime& operator+=(std::uint32_t wholeSeconds) noexcept {
    return *this += AbsTime(wholeSeconds);
  }
  /// Subtracts an unsigned count of whole seconds.
  AbsTime& operator-=(std::uint32_t wholeSeconds) noexcept {
    return *this -= AbsTime(wholeSeconds);
  }
  /// Other numbers do not convert silently: build an AbsTime from them.
  template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
  AbsTime& operator+=(T) = delete;
  template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
  AbsTime& operator-=(T) = delete;
  /// Fixed-point product, rounded half up on the magnitude at 2^-64 s.
  AbsTime& operator*=(const AbsTime& other) noexcept;
  /// Fixed-point quotient, truncated toward zero at 2^-64 s. Dividing by zero
  /// gives 0 for a zero dividend, else the largest value of the dividend's sign.
  AbsTime& operator/=(const AbsTime& other) noexcept;
  /// The negated time.
  AbsTime operator-() const noexcept;

  /// The time as a count of `unit`, rounded by `mode`, checked against the
  /// signed 64-bit range. Out of range: status -50175 and the low bits.
  /// The status may be left out (or null): it is then discarded.
  std::int64_t ToInt64(std::int32_t unit, std::int32_t mode,
                       std::int32_t* status = nullptr) const noexcept;
  /// The same checked against the signed 32-bit range; the low 32 bits.
  std::int32_t ToInt32(std::int32_t unit, std::int32_t mode,
                       std::int32_t* status = nullptr) const noexcept;
  /// ToInt64 of the time counted from 1 Jan of `epochYear` (1, 1601 or 1970).
  std::int64_t ToInt64SinceEpoch(std::int32_t epochYear, std::int32_t unit, std::int32_t mode,
                                 std::int32_t* status = nullptr) const noexcept;

  /// Moves the count between the 1904 epoch and `epochYear` (1, 1601, 1970):
  /// into 1904 when `toEpoch1904`, else out of it. Another year: status
  /// -50003 and no change.
  inline void ShiftEpoch(std::int32_t epochYear, bool toEpoch1904, std::int32_t* status) noexcept;

  /// The part of the time below one whole `unit`: for seconds V - floor(V).
  AbsTime FractionalPart(std::int32_t unit) const noexcept;
  /// The fractional second as a double in [0, 1).
  double FractionalSeconds() const noexcept;

  /// The fraction of a second, in units of 2^-64 s.
  std::uint64_t fraction;  // units of 2^-64 s
  /// Whole seconds since 1904, rounded down.
  std::int64_t seconds;  // whole seconds since 1904, rounded down
};

static_assert(sizeof(AbsTime) == 16, "AbsTime is two 64-bit words");

AbsTime operator+(const AbsTime& a, const AbsTime& b) noexcept;
AbsTime operator-(const AbsTime& a, const AbsTime& b) noexcept;
AbsTime operator*(const AbsTime& a, const AbsTime& b) noexcept;
AbsTime operator/(const AbsTime& a, const AbsTime& b) noexcept;
inline AbsTime operator+(const AbsTime& a, std::int32_t b) noexcept { return a + AbsTime(b); }
inline AbsTime operator-(const AbsTime& a, std::int32_t b) noexcept { return a - AbsTime(b); }
inline AbsTime operator+(const AbsTime& a, std::uint32_t b) noexcept { return a + AbsTime(b); }
inline AbsTime operator-(const AbsTime& a, std::uint32_t b) noexcept { return a - AbsTime(b); }

/// Comparisons as signed 128-bit numbers.
constexpr bool operator==(const AbsTime& a, const AbsTime& b) noexcept {
  return a.seconds == b.seconds && a.fraction == b.fraction;
}
constexpr bool operator!=(const AbsTime& a, const AbsTime& b) noexcept { return !(a == b); }
constexpr bool operator<(const AbsTime& a, const AbsTime& b) noexcept {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.fraction < b.fraction);
}
constexpr bool operator>(const AbsTime& a, const AbsTime& b) noexcept { return b < a; }
constexpr bool operator==(const AbsTime& a, std::int32_t b) noexcept { return a == AbsTime(b); }
constexpr bool operator!=(const AbsTime& a, std::int32_t b) noexcept { return a != AbsTime(b); }
constexpr bool operator<(const AbsTime& a, std::int32_t b) noexcept { return a < AbsTime(b); }
constexpr bool operator>(const AbsTime& a, std::int32_t b) noexcept { return a > AbsTime(b); }
constexpr bool operator==(const AbsTime& a, std::uint32_t b) noexcept { return a == AbsTime(b); }
constexpr bool operator!=(const AbsTime& a, std::uint32_t b) noexcept { return a != AbsTime(b); }
constexpr bool operator<(const AbsTime& a, std::uint32_t b) noexcept { return a < AbsTime(b); }
constexpr bool operator>(const AbsTime& a, std::uint32_t b) noexcept { return a > AbsTime(b); }

/// The whole-second operators take int32 and uint32 only (each through its
/// constructor); any other number would be narrowed to one of them without a
/// word, so those calls do not compile.
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
AbsTime operator+(const AbsTime&, T) = delete;
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
AbsTime operator-(const AbsTime&, T) = delete;
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
bool operator==(const AbsTime&, T) = delete;
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
bool operator!=(const AbsTime&, T) = delete;
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
bool operator<(const AbsTime&, T) = delete;
template <class T, std::enable_if_t<abstime_detail::kNarrowed<T>, int> = 0>
bool operator>(const AbsTime&, T) = delete;

/// The process-wide invalid time that callers compare against.
KESTREL_API extern const AbsTime InvalidAbsTime;

}  // namespace tl::kestrel::osdep

#include "osdep/AbsTimeInline.h"
