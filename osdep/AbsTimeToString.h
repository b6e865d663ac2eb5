// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "osdep/AbsTime.h"
#include "osdep/DLLString.h"
#include "osdep/GetSystemDateFormat.h"
#include "osdep/GetSystemTimeFormat.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/kestrel_export.h"

struct tm;

namespace tl::kestrel::osdep {

/// How a time is broken down into calendar fields.
enum TimeZoneMode : std::int32_t {
  kZoneUtc = 0,
  kZoneLocal = 1,     // the C library's local time of the instant; falls back to kZoneLocalNow
  kZoneLocalNow = 2,  // UTC shifted by the offset from UTC in force now
};

/// The time as text in the user's locale. `datePicture` and `timePicture` are
/// strftime patterns (null: the locale's, from GetSystemDateFormat and
/// GetSystemTimeFormat). `fractionDigits` (0 to 3, else InvalidArgument)
/// digits of the second follow every %S; `suffix` (may be null) is appended to
/// the time part after a blank. The invalid time gives empty text, and so does
/// a text longer than 511 bytes. Times the zone mode cannot break down throw
/// OutOfRange; a zone mode other than 0 and 2 counts as 1.
KESTREL_API DLLWString AbsTimeToString(AbsTime time, const WChar* datePicture,
                                       const WChar* timePicture, std::uint32_t fractionDigits,
                                       std::int32_t zoneMode, bool timeBeforeDate,
                                       const WChar* suffix);

/// Calendar fields of a time: UTC (before 1601 or after 9999: OutOfRange);
/// local time shifted by the current offset; local time of the instant through
/// the C library under the time lock, falling back to the shifted form.
/// `roundingMode` is used by the local route to whole seconds.
KESTREL_API void AbsTimeToUtcTm(const AbsTime& time, ::tm& fields);
KESTREL_API void AbsTimeToLocalNowTm(const AbsTime& time, ::tm& fields);
KESTREL_API void AbsTimeToLocalTm(const AbsTime& time, std::int32_t roundingMode, ::tm& fields);

/// The user's decimal separator, as wide text (at most 4 characters).
KESTREL_API DLLWString GetSystemDecimalSeparator();

}  // namespace tl::kestrel::osdep
