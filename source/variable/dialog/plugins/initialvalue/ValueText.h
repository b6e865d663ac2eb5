// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/DLLString.h"

namespace tl::variable::dialog::plugins {

// The text forms of initial values. Every failure throws a default-built
// tl::kestrel::exception::UnableToConvert; nothing is returned half done.

// "True" or "False" in any letter case, the whole text.
bool StringToBoolean(const kestrel::DLLString& text);
// "True" or "False".
kestrel::DLLString BooleanToString(bool value);

// A double read from the start of the text (after white space) in the classic
// locale; what follows the number is ignored.
double StringToDouble(const kestrel::DLLString& text);
// Fixed notation with six decimals and a full stop, whatever the process
// locale: "0.100000", "-2.500000".
kestrel::DLLString DoubleToString(double value);

// An unsigned 32-bit decimal number read from the start of the text (after
// white space); what follows it is ignored, a value out of range fails.
std::uint32_t StringToUInt32(const kestrel::DLLString& text);
// Decimal digits, no prefix, no grouping.
kestrel::DLLString UInt32ToString(std::uint32_t value);

// -1, 0 or 1 as [firstBegin, firstEnd) sorts before, equal to or after
// [secondBegin, secondEnd), ignoring letter case, in the user's locale.
int CompareNoCase(const char* firstBegin, const char* firstEnd, const char* secondBegin,
                  const char* secondEnd);
// True exactly when CompareNoCase over both whole texts is 0.
bool EqualsNoCase(const kestrel::DLLString& first, const kestrel::DLLString& second);

}  // namespace tl::variable::dialog::plugins
