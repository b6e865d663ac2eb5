#include "osdep/IntegerToString.h"

#include "osdep/Exception.h"

namespace tl::kestrel::osdep {

namespace {

constexpr const char* kSourceFile = "osdep\\IntegerToString";

constexpr WChar kDigits[36] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                               'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                               'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

WChar Digit(std::uint32_t remainder, std::uint32_t radix) {
  if (radix < 2 || radix > 36 || remainder >= radix || remainder >= 36) {
    throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, 33);
  }
  return kDigits[remainder];
}

}  // namespace

DLLWString IntegerToString(std::uint32_t value, std::uint32_t radix) {
  // 32 digits at most (radix 2), written backwards in front of a terminator.
  WChar buffer[33] = {};
  if (radix == 0) throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, 53);
  std::size_t position = 32;
  do {
    std::uint32_t quotient = value / radix;
    std::uint32_t remainder = value % radix;
    if (position == 0) throw exception::WithLocation(exception::UnableToConvert(), kSourceFile, 64);
    --position;
    buffer[position] = Digit(remainder, radix);
    value = quotient;
  } while (value != 0);
  return DLLWString(buffer + position, buffer + 32);
}

}  // namespace tl::kestrel::osdep
