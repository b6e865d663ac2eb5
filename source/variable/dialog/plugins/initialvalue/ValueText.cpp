// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/ValueText.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "osdep/Exception.h"

namespace tl::variable::dialog::plugins {

using kestrel::DLLString;
using kestrel::exception::UnableToConvert;

namespace {

const DLLString& TrueText() {
  static const DLLString text("True");
  return text;
}

const DLLString& FalseText() {
  static const DLLString text("False");
  return text;
}

template <class Number>
Number ExtractNumber(const DLLString& text) {
  std::istringstream stream(std::string(text.c_str(), text.length()));
  stream.imbue(std::locale::classic());
  Number value{};
  stream >> value;
  if (stream.fail() || stream.bad()) throw UnableToConvert();
  return value;
}

// Writes `value` like printf's "%f" in the C locale into `buffer`. Returns
// the length, or -1 when the text does not fit `size` characters.
int FormatFixed(double value, char* buffer, std::size_t size) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream.setf(std::ios::fixed, std::ios::floatfield);
  stream.precision(6);
  // printf spells the non-finite values this way; the stream's spelling is
  // left to the library.
  if (std::isnan(value)) {
    stream << (std::signbit(value) ? "-nan" : "nan");
  } else if (std::isinf(value)) {
    stream << (value < 0 ? "-inf" : "inf");
  } else {
    stream << value;
  }
  const std::string formatted = stream.str();
  if (formatted.size() >= size) return -1;
  formatted.copy(buffer, formatted.size());
  buffer[formatted.size()] = '\0';
  return static_cast<int>(formatted.size());
}

}  // namespace

bool StringToBoolean(const DLLString& text) {
  if (EqualsNoCase(text, TrueText())) return true;
  if (EqualsNoCase(text, FalseText())) return false;
  throw UnableToConvert();
}

DLLString BooleanToString(bool value) { return value ? TrueText() : FalseText(); }

double StringToDouble(const DLLString& text) { return ExtractNumber<double>(text); }

DLLString DoubleToString(double value) {
  char buffer[1024];
  if (FormatFixed(value, buffer, sizeof buffer) == -1) throw UnableToConvert();
  return DLLString(buffer);
}

std::uint32_t StringToUInt32(const DLLString& text) { return ExtractNumber<std::uint32_t>(text); }

DLLString UInt32ToString(std::uint32_t value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());  // no digit grouping, whatever the global locale
  stream << value;
  if (stream.fail() || stream.bad()) throw UnableToConvert();
  return DLLString(stream.str().c_str());
}

bool EqualsNoCase(const DLLString& first, const DLLString& second) {
  return CompareNoCase(first.c_str(), first.c_str() + first.length(), second.c_str(),
                       second.c_str() + second.length()) == 0;
}

}  // namespace tl::variable::dialog::plugins
