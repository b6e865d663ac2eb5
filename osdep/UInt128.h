// SPDX-License-Identifier: MIT
#pragma once

// Unsigned 128-bit integers for the fixed-point time arithmetic. Two forms
// with one interface: UInt128Words keeps two 64-bit words and builds every
// operation from 64-bit (and 32-bit) arithmetic; UInt128Native wraps the
// compiler's unsigned __int128 where it exists. UInt128 names the form the
// library uses; defining KESTREL_PORTABLE_UINT128 selects the two-word form
// everywhere. All arithmetic wraps modulo 2^128; shifts take 0 to 127.
//
// Speed: both forms are plain compiler arithmetic, with no inline assembly.
// The word division (128 by 64 bits, quotient known to fit a word) goes to
// the compiler's library routine. A hand-written x86-64 divide makes the time
// value's division about 1.45 times faster in bench/osdep/AbsTimeBench.cpp
// (BM_Divide_NativeHardwareWordDivision against BM_Divide_Native, same run),
// short of the 1.5 times that would pay for keeping assembly here.

#include <cstdint>

namespace tl::kestrel::osdep {

namespace uint128_detail {

/// Number of leading zero bits of a non-zero word.
inline int CountLeadingZeros(std::uint64_t x) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(x);
#else
  int n = 0;
  while ((x & (std::uint64_t{1} << 63)) == 0) {
    x <<= 1;
    ++n;
  }
  return n;
#endif
}

/// The full product of two words, from 32-bit halves.
inline void MultiplyWordsPortable(std::uint64_t a, std::uint64_t b, std::uint64_t& high,
                                  std::uint64_t& low) noexcept {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  low = (middle << 32) | (p00 & 0xFFFFFFFFu);
  high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

/// (high:low) / divisor for high < divisor, from 32-bit digits (two steps of
/// long division after normalising the divisor). Stores the remainder.
inline std::uint64_t DivideWordsPortable(std::uint64_t high, std::uint64_t low,
                                         std::uint64_t divisor, std::uint64_t& remainder) noexcept {
  const std::uint64_t base = std::uint64_t{1} << 32;
  const int shift = CountLeadingZeros(divisor);
  divisor <<= shift;
  const std::uint64_t v1 = divisor >> 32, v0 = divisor & 0xFFFFFFFFu;
  const std::uint64_t un32 = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const std::uint64_t un10 = low << shift;
  const std::uint64_t un1 = un10 >> 32, un0 = un10 & 0xFFFFFFFFu;

  std::uint64_t q1 = un32 / v1;
  std::uint64_t rhat = un32 - q1 * v1;
  while (q1 >= base || q1 * v0 > ((rhat << 32) | un1)) {
    --q1;
    rhat += v1;
    if (rhat >= base) break;
  }
  const std::uint64_t un21 = (un32 << 32) + un1 - q1 * divisor;

  std::uint64_t q0 = un21 / v1;
  rhat = un21 - q0 * v1;
  while (q0 >= base || q0 * v0 > ((rhat << 32) | un0)) {
    --q0;
    rhat += v1;
    if (rhat >= base) break;
  }
  remainder = (((un21 << 32) + un0 - q0 * divisor) >> shift);
  return (q1 << 32) | q0;
}

}  // namespace uint128_detail

/// An unsigned 128-bit integer as two 64-bit words, for compilers without
/// `unsigned __int128`; the same operations as the built-in type.
class UInt128Words {
 public:
  constexpr UInt128Words() noexcept : m_low(0), m_high(0) {}
  /// The value high * 2^64 + low.
  constexpr UInt128Words(std::uint64_t high, std::uint64_t low) noexcept
      : m_low(low), m_high(high) {}

  /// The upper 64 bits.
  constexpr std::uint64_t High() const noexcept { return m_high; }
  /// The lower 64 bits.
  constexpr std::uint64_t Low() const noexcept { return m_low; }

  friend constexpr UInt128Words operator+(UInt128Words a, UInt128Words b) noexcept {
    const std::uint64_t low = a.m_low + b.m_low;
    return UInt128Words(a.m_high + b.m_high + (low < a.m_low ? 1 : 0), low);
  }
  friend constexpr UInt128Words operator-(UInt128Words a, UInt128Words b) noexcept {
    return UInt128Words(a.m_high - b.m_high - (a.m_low < b.m_low ? 1 : 0), a.m_low - b.m_low);
  }
  friend constexpr UInt128Words operator-(UInt128Words a) noexcept { return UInt128Words() - a; }
  friend constexpr UInt128Words operator~(UInt128Words a) noexcept {
    return UInt128Words(~a.m_high, ~a.m_low);
  }
  friend constexpr UInt128Words operator<<(UInt128Words a, int n) noexcept {
    if (n == 0) return a;
    if (n >= 64) return UInt128Words(a.m_low << (n - 64), 0);
    return UInt128Words((a.m_high << n) | (a.m_low >> (64 - n)), a.m_low << n);
  }
  friend constexpr UInt128Words operator>>(UInt128Words a, int n) noexcept {
    if (n == 0) return a;
    if (n >= 64) return UInt128Words(0, a.m_high >> (n - 64));
    return UInt128Words(a.m_high >> n, (a.m_low >> n) | (a.m_high << (64 - n)));
  }
  /// Low 128 bits of the product.
  friend UInt128Words operator*(UInt128Words a, UInt128Words b) noexcept {
    UInt128Words p = MultiplyWords(a.m_low, b.m_low);
    return UInt128Words(p.m_high + a.m_low * b.m_high + a.m_high * b.m_low, p.m_low);
  }
  friend constexpr bool operator==(UInt128Words a, UInt128Words b) noexcept {
    return a.m_high == b.m_high && a.m_low == b.m_low;
  }
  friend constexpr bool operator!=(UInt128Words a, UInt128Words b) noexcept { return !(a == b); }
  friend constexpr bool operator<(UInt128Words a, UInt128Words b) noexcept {
    return a.m_high < b.m_high || (a.m_high == b.m_high && a.m_low < b.m_low);
  }
  friend constexpr bool operator>(UInt128Words a, UInt128Words b) noexcept { return b < a; }
  friend constexpr bool operator<=(UInt128Words a, UInt128Words b) noexcept { return !(b < a); }
  friend constexpr bool operator>=(UInt128Words a, UInt128Words b) noexcept { return !(a < b); }

  /// The full product of two words.
  static UInt128Words MultiplyWords(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t high, low;
    uint128_detail::MultiplyWordsPortable(a, b, high, low);
    return UInt128Words(high, low);
  }
  /// (high:low) / divisor; requires high < divisor. Stores the remainder.
  static std::uint64_t DivideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder) noexcept {
    return uint128_detail::DivideWordsPortable(high, low, divisor, remainder);
  }

 private:
  std::uint64_t m_low;
  std::uint64_t m_high;
};

#if defined(__SIZEOF_INT128__)
class UInt128Native {
 public:
  constexpr UInt128Native() noexcept : m_value(0) {}
  constexpr UInt128Native(std::uint64_t high, std::uint64_t low) noexcept
      : m_value((static_cast<unsigned __int128>(high) << 64) | low) {}

  constexpr std::uint64_t High() const noexcept {
    return static_cast<std::uint64_t>(m_value >> 64);
  }
  constexpr std::uint64_t Low() const noexcept { return static_cast<std::uint64_t>(m_value); }

  friend constexpr UInt128Native operator+(UInt128Native a, UInt128Native b) noexcept {
    return Wrap(a.m_value + b.m_value);
  }
  friend constexpr UInt128Native operator-(UInt128Native a, UInt128Native b) noexcept {
    return Wrap(a.m_value - b.m_value);
  }
  friend constexpr UInt128Native operator-(UInt128Native a) noexcept { return Wrap(-a.m_value); }
  friend constexpr UInt128Native operator~(UInt128Native a) noexcept { return Wrap(~a.m_value); }
  friend constexpr UInt128Native operator<<(UInt128Native a, int n) noexcept {
    return Wrap(a.m_value << n);
  }
  friend constexpr UInt128Native operator>>(UInt128Native a, int n) noexcept {
    return Wrap(a.m_value >> n);
  }
  friend constexpr UInt128Native operator*(UInt128Native a, UInt128Native b) noexcept {
    return Wrap(a.m_value * b.m_value);
  }
  friend constexpr bool operator==(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value == b.m_value;
  }
  friend constexpr bool operator!=(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value != b.m_value;
  }
  friend constexpr bool operator<(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value < b.m_value;
  }
  friend constexpr bool operator>(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value > b.m_value;
  }
  friend constexpr bool operator<=(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value <= b.m_value;
  }
  friend constexpr bool operator>=(UInt128Native a, UInt128Native b) noexcept {
    return a.m_value >= b.m_value;
  }

  static constexpr UInt128Native MultiplyWords(std::uint64_t a, std::uint64_t b) noexcept {
    return Wrap(static_cast<unsigned __int128>(a) * b);
  }
  static std::uint64_t DivideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder) noexcept {
    const unsigned __int128 n = (static_cast<unsigned __int128>(high) << 64) | low;
    remainder = static_cast<std::uint64_t>(n % divisor);
    return static_cast<std::uint64_t>(n / divisor);
  }

 private:
  static constexpr UInt128Native Wrap(unsigned __int128 value) noexcept {
    UInt128Native r;
    r.m_value = value;
    return r;
  }
  unsigned __int128 m_value;
};
#endif

#if defined(__SIZEOF_INT128__) && !defined(KESTREL_PORTABLE_UINT128)
using UInt128 = UInt128Native;
#else
using UInt128 = UInt128Words;
#endif

}  // namespace tl::kestrel::osdep
