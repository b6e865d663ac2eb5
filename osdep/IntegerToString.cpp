// SPDX-License-Identifier: MIT
#include "osdep/IntegerToString.h"

#include "osdep/Exception.h"

namespace tl::kestrel::osdep {

namespace {

constexpr const char* kSourceFile = "osdep\\IntegerToString";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kBadDigit = 33;
constexpr int kZeroRadix = 53;
constexpr int kNoRoom = 64;
}  // namespace site

constexpr WChar kDigits[36] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                               'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                               'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

WChar Digit(std::uint32_t remainder, std::uint32_t radix) {
  if (radix < 2 || radix > 36 || remainder >= radix || remainder >= 36) {
    throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, site::kBadDigit);
  }
  return kDigits[remainder];
}

// Writes the digits of `value` backwards in front of `end`; returns the first.
// Radix stays a template parameter for the common radixes, so that the
// division by it compiles to a multiplication or a shift.
template <class Radix>
WChar* WriteDigits(std::uint32_t value, Radix radix, WChar* buffer, WChar* end) {
  WChar* position = end;
  do {
    std::uint32_t quotient = value / radix;
    std::uint32_t remainder = value % radix;
    if (position == buffer)
      throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, site::kNoRoom);
    --position;
    *position = Digit(remainder, radix);
    value = quotient;
  } while (value != 0);
  return position;
}

template <std::uint32_t R>
struct Fixed {
  constexpr operator std::uint32_t() const { return R; }
};

}  // namespace

DLLWString IntegerToString(std::uint32_t value, std::uint32_t radix) {
  // 32 digits at most (radix 2), written backwards in front of a terminator.
  WChar buffer[33] = {};
  if (radix == 0)
    throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, site::kZeroRadix);
  WChar* end = buffer + 32;
  WChar* first;
  switch (radix) {
    case 10:
      first = WriteDigits(value, Fixed<10>(), buffer, end);
      break;
    case 16:
      first = WriteDigits(value, Fixed<16>(), buffer, end);
      break;
    default:
      first = WriteDigits(value, radix, buffer, end);
      break;
  }
  return DLLWString(first, end);
}

}  // namespace tl::kestrel::osdep
