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
#include "osdep/platform/clock.h"
#include "osdep/platform/locale.h"
#include "osdep/platform/timetext.h"

namespace tl::kestrel::osdep {

namespace {

constexpr const char kSourceFile[] = "osdep\\AbsTimeToString";
constexpr std::size_t kFormatBuffer = 512;
constexpr std::size_t kPatternBuffer = 1024;  // patterns longer than this are assembled wide
// A picture as the locale call is asked for it (terminator included), and the
// room its translation can take: each letter becomes at most three units.
constexpr std::size_t kPictureBuffer = 512;
constexpr std::size_t kTranslatedBuffer = 3 * kPictureBuffer;

// Days before each month of a common year.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The directive for a run of `count` picture letters, or null when the letter
// is not one of the picture's (an empty text: the run produces nothing).
const char* DirectiveFor(WChar letter, std::size_t count) {
  static const char* const kHour24[] = {"%#H", "%H"};
  static const char* const kHour12[] = {"%#I", "%I"};
  static const char* const kMinute[] = {"%#M", "%M"};
  static const char* const kSecond[] = {"%#S", "%S"};
  static const char* const kMarker[] = {"%p", "%p"};
  static const char* const kDay[] = {"%#d", "%d", "%a", "%A"};
  static const char* const kMonth[] = {"%#m", "%m", "%b", "%B"};
  static const char* const kYear[] = {"%#y", "%y", "", "%Y"};
  const char* const* row;
  std::size_t listed;
  switch (letter) {
    case 'H':
      row = kHour24;
      listed = 2;
      break;
    case 'h':
      row = kHour12;
      listed = 2;
      break;
    case 'm':
      row = kMinute;
      listed = 2;
      break;
    case 's':
      row = kSecond;
      listed = 2;
      break;
    case 't':
      row = kMarker;
      listed = 2;
      break;
    case 'd':
      row = kDay;
      listed = 4;
      break;
    case 'M':
      row = kMonth;
      listed = 4;
      break;
    case 'y':
      row = kYear;
      listed = 4;
      break;
    case 'g':
      return "";  // the era is never shown
    default:
      return nullptr;
  }
  return count <= listed ? row[count - 1] : "";
}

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
void FetchDecimalSeparator(char (&separator)[5]) {
  if (platform::GetUserLocaleInfo(platform::kLocaleDecimal, separator, sizeof separator) < 1) {
    throw exception::WithLocation(WinError(), kSourceFile, 184);
  }
  separator[sizeof separator - 1] = '\0';
}

// The fraction of a second as narrow text: the separator, then `digits`
// digits, terminated (at most 7 bytes). May move `time` on to the next second
// when the fraction rounds up to a whole one.
void FractionText(AbsTime& time, std::uint32_t digits, char (&text)[8]) {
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
  FetchDecimalSeparator(separator);
  const std::size_t length = std::strlen(separator);
  std::memcpy(text, separator, length);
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
// signed 64-bit range (line 144 before 1601, 149 after).
std::int64_t FileTimeOf(const AbsTime& time) {
  std::int32_t status = 0;
  const std::int64_t fileTime =
      time.ToInt64SinceEpoch(1601, kTicks100ns, kRoundNearestEven, &status);
  if (status < 0) {
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile,
                                  time < AbsTime(std::int32_t{0}) ? 144 : 149);
  }
  return fileTime;
}

void SystemTimeToFields(std::uint64_t fileTime, ::tm& fields) {
  platform::SystemTime st;
  if (!platform::FileTimeToSystemTime(fileTime, st)) {
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile, 144);
  }
  if (st.year > 9999) throw exception::WithLocation(exception::OutOfRange(), kSourceFile, 149);
  FillFields(st, fields);
}

// The user's picture of `item`, translated, as wide units in `out`, when its
// narrow text is all printable ASCII: each byte is then one unit, translated
// byte by byte with no code-page conversion (ASCII reads the same in every
// default code page, as the pattern it becomes does). Returns false, with
// `out` untouched, when the value cannot be read or holds other bytes; the
// caller then takes the general route, which reports the failure.
bool FetchAsciiPicture(std::uint32_t item, WChar (&out)[kTranslatedBuffer]) {
  char picture[kPictureBuffer];
  if (platform::GetUserLocaleInfo(item, picture, sizeof picture) <= 0) return false;
  picture[sizeof picture - 1] = '\0';
  std::size_t n = 0;
  for (; picture[n] != '\0'; ++n) {
    const unsigned char b = static_cast<unsigned char>(picture[n]);
    if (b < 0x20 || b > 0x7E) return false;
  }
  WChar* cursor = out;
  std::size_t i = 0;
  while (i < n) {
    const char c = picture[i];
    if (c == '\'') {
      // A quoted run is copied without its quotes; an unclosed one runs to
      // the end.
      for (++i; i < n && picture[i] != '\''; ++i) *cursor++ = static_cast<WChar>(picture[i]);
      if (i < n) ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < n && picture[i + run] == c) ++run;
    const char* directive = DirectiveFor(static_cast<WChar>(c), run);
    if (directive == nullptr) {
      *cursor++ = static_cast<WChar>(c);  // copied unchanged
      ++i;
      continue;
    }
    for (const char* d = directive; *d != '\0'; ++d) *cursor++ = static_cast<WChar>(*d);
    i += run;
  }
  *cursor = 0;
  return true;
}

}  // namespace

DLLWString TranslateTimePicture(const char* picture) {
  const DLLWString text(picture != nullptr ? picture : "");
  DLLWString result;
  const std::size_t n = text.length();
  std::size_t copiedFrom = 0;  // start of the pending run of copied units
  auto flush = [&](std::size_t end) {
    if (end > copiedFrom) result += text.substr(copiedFrom, end - copiedFrom);
  };
  std::size_t i = 0;
  while (i < n) {
    const WChar c = text[i];
    if (c == '\'') {
      flush(i);
      std::size_t close = text.find('\'', i + 1);
      if (close == DLLWString::npos) close = n;
      copiedFrom = i + 1;
      flush(close);
      i = close < n ? close + 1 : n;
      copiedFrom = i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < n && text[i + run] == c) ++run;
    const char* directive = DirectiveFor(c, run);
    if (directive == nullptr) {
      ++i;  // copied unchanged
      continue;
    }
    flush(i);
    result += DLLWString(directive);
    i += run;
    copiedFrom = i;
  }
  flush(n);
  return result;
}

DLLWString GetSystemDecimalSeparator() {
  char separator[5];
  FetchDecimalSeparator(separator);
  return DLLWString(separator);
}

void AbsTimeToUtcTm(const AbsTime& time, ::tm& fields) {
  SystemTimeToFields(static_cast<std::uint64_t>(FileTimeOf(time)), fields);
}

void AbsTimeToLocalNowTm(const AbsTime& time, ::tm& fields) {
  std::uint64_t local;
  if (!platform::FileTimeToLocalFileTime(static_cast<std::uint64_t>(FileTimeOf(time)), local)) {
    throw exception::WithLocation(exception::OutOfRange(), kSourceFile, 164);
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
        throw exception::WithLocation(exception::OutOfRange(), kSourceFile, 374);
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
    throw exception::WithLocation(exception::InvalidArgument(), kSourceFile, 508);
  }
  if (time == InvalidAbsTime) return DLLWString();

  // The user's pictures: translated here straight from ASCII text, which is
  // the usual case, else fetched through the general calls.
  std::optional<DLLWString> fetchedDate, fetchedClock;
  WChar asciiDate[kTranslatedBuffer], asciiClock[kTranslatedBuffer];
  if (datePicture == nullptr) {
    datePicture = FetchAsciiPicture(platform::kLocaleShortDate, asciiDate)
                      ? asciiDate
                      : fetchedDate.emplace(GetSystemDateFormat()).c_str();
  }
  if (timePicture == nullptr) {
    timePicture = FetchAsciiPicture(platform::kLocaleTimeFormat, asciiClock)
                      ? asciiClock
                      : fetchedClock.emplace(GetSystemTimeFormat()).c_str();
  }
  // The time part exists when the time picture is not empty; the suffix and
  // the fraction belong to it.
  const bool clockShown = *timePicture != 0;
  const WChar* const shownSuffix =
      suffix != nullptr && *suffix != 0 && clockShown ? suffix : nullptr;
  char fraction[8] = "";
  if (fractionDigits > 0 && clockShown) FractionText(time, fractionDigits, fraction);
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
