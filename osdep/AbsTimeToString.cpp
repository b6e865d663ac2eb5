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

bool IsAscii(const WChar* text, std::size_t length) {
  if (text == nullptr) return true;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] >= 0x80) return false;
  }
  return true;
}

std::size_t Length(const WChar* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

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

// A buffer of `count` elements: on the stack when small, else on the heap.
template <class T>
class ScratchBuffer {
 public:
  explicit ScratchBuffer(std::size_t count)
      : m_heap(count > kInline ? new T[count] : nullptr),
        m_data(m_heap ? m_heap.get() : m_inline) {}
  T* data() noexcept { return m_data; }

 private:
  static constexpr std::size_t kInline = 1024;
  T m_inline[kInline];
  std::unique_ptr<T[]> m_heap;
  T* m_data;
};

// The fraction of a second as text: the separator, then `digits` digits. May
// move `time` on to the next second when the fraction rounds up to a whole
// one.
WText FractionText(AbsTime& time, std::uint32_t digits) {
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
  WText fraction;
  AppendNarrow(fraction, separator);
  unsigned value = static_cast<unsigned>(x);
  WChar digitText[3];
  for (std::uint32_t i = digits; i > 0; --i) {
    digitText[i - 1] = static_cast<WChar>('0' + value % 10);
    value /= 10;
  }
  fraction.append(digitText, digits);
  return fraction;
}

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

  std::optional<DLLWString> fetchedDate, fetchedClock;
  if (datePicture == nullptr) datePicture = fetchedDate.emplace(GetSystemDateFormat()).c_str();
  if (timePicture == nullptr) timePicture = fetchedClock.emplace(GetSystemTimeFormat()).c_str();
  bool allAscii = true;  // whether the pattern is all ASCII so far
  std::size_t dateLength = 0;
  for (; datePicture[dateLength] != 0; ++dateLength)
    allAscii = allAscii && datePicture[dateLength] < 0x80;

  // The time part: the time picture, then a blank and the suffix.
  const std::size_t pictureLength = Length(timePicture);
  const bool withSuffix = suffix != nullptr && *suffix != 0 && pictureLength != 0;
  const std::size_t suffixLength = withSuffix ? Length(suffix) : 0;
  const std::size_t clockLength = pictureLength + (withSuffix ? 1 + suffixLength : 0);
  ScratchBuffer<WChar> clock(clockLength + 1);
  std::copy(timePicture, timePicture + pictureLength, clock.data());
  if (withSuffix) {
    clock.data()[pictureLength] = ' ';
    std::copy(suffix, suffix + suffixLength, clock.data() + pictureLength + 1);
  }
  WText fraction;
  if (fractionDigits > 0 && clockLength != 0) fraction = FractionText(time, fractionDigits);
  const WChar* const c = clock.data();
  auto secondsDirective = [c](std::size_t i) {
    return c[i] == 'S' &&
           ((i >= 1 && c[i - 1] == '%') || (i >= 2 && c[i - 1] == '#' && c[i - 2] == '%'));
  };
  std::size_t directives = 0;
  for (std::size_t i = 0; i < clockLength; ++i) {
    allAscii = allAscii && c[i] < 0x80;
    directives += secondsDirective(i) ? 1 : 0;
  }
  if (fraction.empty()) directives = 0;

  // Date and time in the asked order, a blank between them when both exist,
  // written straight as narrow text when it is all ASCII (the same in every
  // default code page).
  const std::size_t bound = dateLength + 1 + clockLength + directives * fraction.length() + 1;
  const bool blank = dateLength != 0 && clockLength != 0;
  auto assemble = [&](auto* out) {
    using C = std::remove_pointer_t<decltype(out)>;
    auto date = [&] {
      for (std::size_t i = 0; i < dateLength; ++i) *out++ = static_cast<C>(datePicture[i]);
    };
    auto time = [&] {
      for (std::size_t i = 0; i < clockLength; ++i) {
        *out++ = static_cast<C>(c[i]);
        if (directives != 0 && secondsDirective(i)) {
          for (WChar unit : fraction) *out++ = static_cast<C>(unit);
        }
      }
    };
    if (timeBeforeDate) {
      time();
      if (blank) *out++ = ' ';
      date();
    } else {
      date();
      if (blank) *out++ = ' ';
      time();
    }
    *out = 0;
  };
  ScratchBuffer<char> ascii(bound);
  std::optional<DLLString> converted;
  const char* narrow = ascii.data();
  if (allAscii && IsAscii(fraction.data(), fraction.length())) {
    assemble(ascii.data());
  } else {
    ScratchBuffer<WChar> wide(bound);
    assemble(wide.data());
    narrow = converted.emplace(wide.data()).c_str();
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
