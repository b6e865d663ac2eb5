// SPDX-License-Identifier: MIT
#include "osdep/AbsTimeToString.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "osdep/CriticalSection.h"
#include "osdep/Exception.h"
#include "osdep/GetSystemDateFormat.h"
#include "osdep/GetSystemTimeFormat.h"
#include "osdep/OSException.h"
#include "osdep/internal/LocaleSettings.h"
#include "osdep/internal/TimePicture.h"
#include "osdep/platform/clock.h"
#include "osdep/platform/locale.h"
#include "osdep/platform/timetext.h"

namespace tl::kestrel::osdep {

namespace {

constexpr const char kSourceFile[] = "osdep\\AbsTimeToString";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr int kBefore1601 = 144;
constexpr int kAfter9999 = 149;
constexpr int kLocalShift = 164;
constexpr int kDecimalSeparator = 184;
constexpr int kLocalTime32 = 374;
constexpr int kFractionDigits = 508;
}  // namespace site
constexpr std::size_t kFormatBuffer = 512;
constexpr std::size_t kPatternBuffer = 1024;  // patterns longer than this are assembled wide

// Days before each month of a common year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

using WText = std::basic_string<WChar>;

// Appends narrow text of the system's default code page as wide text. ASCII,
// which every default code page shares, is copied byte by byte.
void AppendNarrow(WText& out, const char* text) {
  std::size_t i = 0;
  for (; text[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) break;
  }
  if (text[i] == '\0') {
    out.append(text, text + i);
    return;
  }
  const DLLWString wide(text);
  out.append(wide.begin(), wide.end());
}

// The user's decimal separator, narrow, at most 4 bytes.
void FetchDecimalSeparator(const LocaleSettings& settings, char (&separator)[5]) {
  if (settings.Get(platform::kLocaleDecimal, separator, sizeof separator) < 1) {
    throw exception::WithLocation(WinError(), kSourceFile, site::kDecimalSeparator);
  }
  separator[sizeof separator - 1] = '\0';
}

// The fraction of a second as strftime text: the separator, each '%' in it
// doubled so that it prints as itself, then `digits` digits, terminated (at
// most 11 bytes). May move `time` on to the next second when the fraction
// rounds up to a whole one.
void FractionText(const LocaleSettings& settings, AbsTime& time, std::uint32_t digits,
                  char (&text)[12]) {
  static const double kPowers[] = {1.0, 10.0, 100.0, 1000.0};
  const double scale = kPowers[digits];
  double x = time.FractionalSeconds() * scale + 0.5;
  if (x >= scale) {
    // The digits shown are all zero, so the time shown is the next whole
    // second exactly. Its fraction goes too: a route that rounds to 100-ns
    // ticks would otherwise carry a fraction within half a tick of one into
    // yet another second.
    time = AbsTime::FromParts(time.seconds, 0) + AbsTime(std::int32_t{1});
    x = 0.0;
  }
  char separator[5];
  FetchDecimalSeparator(settings, separator);
  std::size_t length = 0;
  for (const char* c = separator; *c != '\0'; ++c) {
    if (*c == '%') text[length++] = '%';
    text[length++] = *c;
  }
  unsigned value = static_cast<unsigned>(x);
  for (std::uint32_t i = digits; i > 0; --i) {
    text[length + i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  text[length + digits] = '\0';
}

// Whether `unit` of the time part is the S of a %S or %#S directive, given
// the two units before it there (0 where there are none).
inline bool IsSecondsDirective(WChar unit, WChar before, WChar twoBefore) {
  return unit == 'S' && (before == '%' || (before == '#' && twoBefore == '%'));
}

// Writes the strftime pattern unit by unit into `sink`: the date picture, and
// the time part (the time picture, then a blank and the suffix when there is
// one) with the fraction after each seconds directive when `fraction` holds,
// in the asked order with a blank between them when both exist. Stops with
// false as soon as the sink's Put or PutFraction does. The sink is worked on
// as a local copy so that its cursor can stay in a register.
template <class Sink>
bool AssemblePattern(const WChar* date, const WChar* clock, const WChar* suffix, bool fraction,
                     bool timeBeforeDate, Sink& sink) {
  Sink s = sink;
  auto datePart = [&] {
    for (const WChar* p = date; *p != 0; ++p) {
      if (!s.Put(*p)) return false;
    }
    return true;
  };
  auto timePart = [&] {
    WChar before = 0, twoBefore = 0;
    auto unit = [&](WChar u) {
      if (!s.Put(u)) return false;
      if (fraction && IsSecondsDirective(u, before, twoBefore) && !s.PutFraction()) return false;
      twoBefore = before;
      before = u;
      return true;
    };
    for (const WChar* p = clock; *p != 0; ++p) {
      if (!unit(*p)) return false;
    }
    if (suffix == nullptr) return true;
    if (!unit(' ')) return false;
    for (const WChar* p = suffix; *p != 0; ++p) {
      if (!unit(*p)) return false;
    }
    return true;
  };
  const bool blank = *date != 0 && *clock != 0;
  const bool done = timeBeforeDate ? timePart() && (!blank || s.Put(' ')) && datePart()
                                   : datePart() && (!blank || s.Put(' ')) && timePart();
  sink = s;
  return done;
}

// Narrow ASCII output into a fixed buffer, keeping one byte for the
// terminator; refuses other units and a full buffer.
struct AsciiSink {
  char* cursor;
  char* last;
  const char* fraction;
  bool Put(WChar unit) {
    if (unit >= 0x80 || cursor == last) return false;
    *cursor++ = static_cast<char>(unit);
    return true;
  }
  bool PutFraction() {
    for (const char* f = fraction; *f != '\0'; ++f) {
      if (!Put(static_cast<unsigned char>(*f))) return false;
    }
    return true;
  }
};

// Wide output of any length.
struct WideSink {
  WText* text;
  const WText* fraction;
  bool Put(WChar unit) {
    *text += unit;
    return true;
  }
  bool PutFraction() {
    *text += *fraction;
    return true;
  }
};

void FillFields(const platform::SystemTime& st, ::tm& fields) {
  fields = ::tm{};
  fields.tm_sec = st.second;
  fields.tm_min = st.minute;
  fields.tm_hour = st.hour;
  fields.tm_mday = st.day;
  fields.tm_wday = st.dayOfWeek;
  fields.tm_mon = st.month - 1;
  fields.tm_year = st.year - 1900;
  fields.tm_yday =
      kDaysBeforeMonth[st.month - 1] + st.day - 1 + (st.month > 2 && IsLeapYear(st.year) ? 1 : 0);
  fields.tm_isdst = -1;
}

// The file time of `time`, or OutOfRange when its count of ticks leaves the
// signed 64-bit range (before 1601 or after).
std::int64_t FileTimeOf(const AbsTime& time) {
  std::int32_t status = 0;
  const std::int64_t fileTime =
      time.ToInt64SinceEpoch(1601, kTicks100ns, kRoundNearestEven, &status);
  if (status < 0) {
    throw exception::WithLocation(
        exception::OutOfRange(), kSourceFile,
        time < AbsTime(std::int32_t{0}) ? site::kBefore1601 : site::kAfter9999);
  }
  return fileTime;
}

void SystemTimeToFields(std::uint64_t fileTime, ::tm& fields) {
  platform::SystemTime st;
  if (!platform::FileTimeToSystemTime(fileTime, st)) {
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile, site::kBefore1601);
  }
  if (st.year > 9999)
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile, site::kAfter9999);
  FillFields(st, fields);
}

}  // namespace

DLLWString GetSystemDecimalSeparator() {
  char separator[5];
  FetchDecimalSeparator(LocaleSettings(), separator);
  return DLLWString(separator);
}

void AbsTimeToUtcTm(const AbsTime& time, ::tm& fields) {
  SystemTimeToFields(static_cast<std::uint64_t>(FileTimeOf(time)), fields);
}

void AbsTimeToLocalNowTm(const AbsTime& time, ::tm& fields) {
  std::uint64_t local;
  if (!platform::FileTimeToLocalFileTime(static_cast<std::uint64_t>(FileTimeOf(time)), local)) {
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile, site::kLocalShift);
  }
  SystemTimeToFields(local, fields);
}

void AbsTimeToLocalTm(const AbsTime& time, std::int32_t roundingMode, ::tm& fields) {
  {
    ScopedLock hold(GetTimeLock());
    try {
      std::int32_t status = 0;
      AbsTime since1970 = time;
      since1970.ShiftEpoch(1970, false, &status);
      const std::int32_t count = since1970.ToInt32(kSeconds, roundingMode, &status);
      ::tm local{};
      if (status < 0 || !platform::LocalTimeOf32BitCount(count, local)) {
        throw exception::WithLocation(exception::OutOfRange(), kSourceFile, site::kLocalTime32);
      }
      fields = local;
      return;
    } catch (const exception::OutOfRange&) {
      // Outside what the C library's local time covers: the shifted form below.
    }
  }
  AbsTimeToLocalNowTm(time, fields);
}

DLLWString AbsTimeToString(AbsTime time, const WChar* datePicture, const WChar* timePicture,
                           std::uint32_t fractionDigits, std::int32_t zoneMode, bool timeBeforeDate,
                           const WChar* suffix) {
  if (fractionDigits > 3) {
    throw exception::WithLocation(exception::InvalidArgument(), kSourceFile, site::kFractionDigits);
  }
  if (time == InvalidAbsTime) return DLLWString();

  // The user's settings, read once for the pictures and the separator.
  std::optional<LocaleSettings> settings;
  auto userSettings = [&]() -> const LocaleSettings& {
    if (!settings) settings.emplace();
    return *settings;
  };
  std::optional<PictureText> fetchedDate, fetchedClock;
  if (datePicture == nullptr)
    datePicture = fetchedDate.emplace(GetSystemDateFormat(userSettings())).c_str();
  if (timePicture == nullptr) {
    timePicture = fetchedClock.emplace(GetSystemTimeFormat(userSettings())).c_str();
  }
  // The time part exists when the time picture is not empty; the suffix and
  // the fraction belong to it.
  const bool clockShown = *timePicture != 0;
  const WChar* const shownSuffix =
      suffix != nullptr && *suffix != 0 && clockShown ? suffix : nullptr;
  char fraction[12] = "";
  if (fractionDigits > 0 && clockShown)
    FractionText(userSettings(), time, fractionDigits, fraction);
  const bool withFraction = fraction[0] != '\0';

  // Written straight as narrow text when it is all ASCII (the same in every
  // default code page) and fits; otherwise assembled wide and converted.
  char ascii[kPatternBuffer];
  AsciiSink asciiSink{ascii, ascii + sizeof ascii - 1, fraction};
  std::optional<DLLString> converted;
  const char* narrow = ascii;
  if (AssemblePattern(datePicture, timePicture, shownSuffix, withFraction, timeBeforeDate,
                      asciiSink)) {
    *asciiSink.cursor = '\0';
  } else {
    WText wideFraction;
    AppendNarrow(wideFraction, fraction);
    WText wide;
    WideSink wideSink{&wide, &wideFraction};
    AssemblePattern(datePicture, timePicture, shownSuffix, withFraction, timeBeforeDate, wideSink);
    narrow = converted.emplace(wide.c_str()).c_str();
  }

  ::tm fields{};
  switch (zoneMode) {
    case kZoneUtc:
      AbsTimeToUtcTm(time, fields);
      break;
    case kZoneLocalNow:
      AbsTimeToLocalNowTm(time, fields);
      break;
    default:
      // With a fraction shown the whole second is the floor, so that the
      // digits after it are right before 1970 as well as after.
      AbsTimeToLocalTm(time, fractionDigits == 0 ? kRoundNearestEven : kRoundTowardNegative,
                       fields);
      break;
  }

  char buffer[kFormatBuffer];
  const std::size_t length = platform::FormatTime(buffer, sizeof buffer, narrow, fields);
  if (length == 0 || length >= sizeof buffer) return DLLWString();
  buffer[length] = '\0';
  WChar units[kFormatBuffer];
  std::size_t i = 0;
  for (; i < length && static_cast<unsigned char>(buffer[i]) < 0x80; ++i) {
    units[i] = static_cast<WChar>(buffer[i]);
  }
  if (i == length) return DLLWString(units, units + length);
  return DLLWString(buffer);
}

}  // namespace tl::kestrel::osdep
