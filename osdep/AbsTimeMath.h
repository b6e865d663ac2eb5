// SPDX-License-Identifier: MIT
#pragma once

// The fixed-point arithmetic under AbsTime, written once for either 128-bit
// form of osdep/UInt128.h. Values are two's-complement 128-bit numbers V whose
// unit is 2^-64 s; the library instantiates these with UInt128, the tests with
// both forms. Internal to the library and its tests.
//
// Speed: in the long division, the corrections of an estimated quotient
// digit are selections rather than branches, since they depend on the
// divide's result and a mispredicted branch there would throw away the work
// already started on what follows.

#include <cstdint>

#include "osdep/UInt128.h"

namespace tl::kestrel::osdep::abstime_math {

template <class U>
constexpr bool IsNegative(U v) noexcept {
  return (v.High() >> 63) != 0;
}

template <class U>
constexpr U Magnitude(U v) noexcept {
  return IsNegative(v) ? -v : v;
}

// (|a| * |b|) / 2^64, rounded half up on the magnitude, with the sign of the
// product; wraps modulo 2^128.
template <class U>
U FixedMultiply(U a, U b) noexcept {
  const bool negative = IsNegative(a) != IsNegative(b);
  const U x = Magnitude(a), y = Magnitude(b);
  const U p00 = U::MultiplyWords(x.Low(), y.Low());
  const U p01 = U::MultiplyWords(x.Low(), y.High());
  const U p10 = U::MultiplyWords(x.High(), y.Low());
  const std::uint64_t p11 = x.High() * y.High();  // only its low word reaches bits 128..191
  // Bits 64..191 of the 256-bit product, then bit 63 for the rounding.
  const U middle = U(0, p00.High()) + U(0, p01.Low()) + U(0, p10.Low());
  const std::uint64_t word2 = middle.High() + p01.High() + p10.High() + p11;
  U result = U(word2, middle.Low()) + U(0, p00.Low() >> 63);
  return negative ? -result : result;
}

// Divides the three-word number (u2:u1:u0) by the normalised two-word d
// (top bit set), given (u2:u1) < d. Returns the quotient word and leaves the
// remainder in (u1:u0).
//
// The digit estimated from the top words alone exceeds the true one by at most
// 2, and is corrected at most twice.
template <class U>
inline std::uint64_t DivideThreeByTwo(std::uint64_t u2, std::uint64_t& u1, std::uint64_t& u0,
                                      U d) noexcept {
  const std::uint64_t d1 = d.High(), d0 = d.Low();
  std::uint64_t q, r;
  bool rCarry = false;  // the estimate's remainder has a third word of 1
  if (u2 < d1) {
    q = U::DivideWords(u2, u1, d1, r);
  } else {
    // u2 == d1: u2:u1 / d1 would not fit a word; B - 1 is the estimate.
    q = ~std::uint64_t{0};
    r = u1 + d1;
    rCarry = r < u1;
  }
  // Remainder = (rCarry:r:u0) - q * d0; below zero while q is too large.
  const U x(r, u0);
  const U p = U::MultiplyWords(q, d0);
  U remainder = x - p;
  bool below = !rCarry && x < p;
  for (int i = 0; i < 2; ++i) {
    const U sum = remainder + d;
    const bool carry = sum < remainder;  // crossing zero carries out of 128 bits
    q -= static_cast<std::uint64_t>(below);
    remainder = below ? sum : remainder;
    below = below && !carry;
  }
  u1 = remainder.High();
  u0 = remainder.Low();
  return q;
}

// floor(|a| * 2^64 / |b|) kept to 128 bits, with the sign of the quotient. A
// zero divisor gives 0 for a zero dividend and otherwise the largest value of
// the dividend's sign.
template <class U>
inline U FixedDivide(U a, U b) noexcept {
  const U zero;
  if (a == zero) return zero;
  if (b == zero) {
    const U largest = U(~std::uint64_t{0} >> 1, ~std::uint64_t{0});
    return IsNegative(a) ? ~largest : largest;
  }
  const bool negative = IsNegative(a) != IsNegative(b);
  const U x = Magnitude(a), y = Magnitude(b);
  U q;
  if (y.High() == 0) {
    // One-word divisor: the quotient has three words, of which the lower two
    // are kept; the top one only matters through its remainder.
    const std::uint64_t d = y.Low();
    std::uint64_t r = x.High() < d ? x.High() : x.High() % d;
    std::uint64_t q1;
    if (r == 0) {  // a one-word step, skipped below the divisor
      q1 = x.Low() < d ? 0 : x.Low() / d;
      r = x.Low() < d ? x.Low() : x.Low() % d;
    } else {
      q1 = U::DivideWords(r, x.Low(), d, r);
    }
    const std::uint64_t q0 = U::DivideWords(r, 0, d, r);
    q = U(q1, q0);
  } else {
    // Two-word divisor: normalise, then two digits of long division. The
    // dividend |a| * 2^64 shifted with the divisor is (n3:n2:n1:0), and
    // (n3:n2) < d because d >= 2^127 and (n3:n2) < 2^(64+shift).
    const int shift = uint128_detail::CountLeadingZeros(y.High());
    const U d = y << shift;
    const U n = x << shift;
    const std::uint64_t n3 = (x.High() >> 1) >> (63 - shift);  // 0 when shift is 0
    std::uint64_t n2 = n.High(), n1 = n.Low(), n0 = 0;
    // Below the divisor the first digit is 0 and the remainder the dividend.
    const std::uint64_t q1 = x < y ? 0 : DivideThreeByTwo(n3, n2, n1, d);
    const std::uint64_t q0 = DivideThreeByTwo(n2, n1, n0, d);
    q = U(q1, q0);
  }
  return negative ? -q : q;
}

// v / factor truncated toward zero (the fixed-point quotient of v by a whole
// number of seconds); factor is not zero.
template <class U>
U DivideByWord(U v, std::uint64_t factor) noexcept {
  const bool negative = IsNegative(v);
  const U x = Magnitude(v);
  std::uint64_t r = 0;
  const std::uint64_t q1 = x.High() / factor;
  r = x.High() % factor;
  const std::uint64_t q0 = U::DivideWords(r, x.Low(), factor, r);
  const U q(q1, q0);
  return negative ? -q : q;
}

}  // namespace tl::kestrel::osdep::abstime_math
