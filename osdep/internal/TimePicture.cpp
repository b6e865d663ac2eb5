// SPDX-License-Identifier: MIT
#include "osdep/internal/TimePicture.h"

#include <cstddef>
#include <optional>

#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/WChar.h"
#include "osdep/internal/LocaleSettings.h"

namespace tl::kestrel::osdep {

namespace {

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

PictureText TranslatePicture(const char* picture) {
  // The picture as wide units: ASCII, which every default code page shares,
  // read unit by unit where it stands; other text through the code page.
  if (picture == nullptr) picture = "";
  std::size_t n = 0;
  while (picture[n] != '\0' && static_cast<unsigned char>(picture[n]) < 0x80) ++n;
  std::optional<DLLWString> wide;
  if (picture[n] != '\0') n = wide.emplace(picture).length();
  const auto text = [&](std::size_t at) -> WChar {
    return wide ? (*wide)[at] : static_cast<unsigned char>(picture[at]);
  };
  // A character copied from the picture prints as it stands: a '%' is
  // written "%%", not left to start a directive. Each unit becomes at most
  // three ("%#H" for "H"): one allocation.
  PictureText result;
  result.reserve(3 * n);
  const auto literal = [&](WChar c) {
    if (c == '%') result += '%';
    result += c;
  };
  std::size_t i = 0;
  while (i < n) {
    const WChar c = text(i);
    if (c == '\'') {
      // A quoted run is copied without its quotes; an unclosed one runs to
      // the end.
      std::size_t close = i + 1;
      while (close < n && text(close) != '\'') ++close;
      for (std::size_t j = i + 1; j < close; ++j) literal(text(j));
      i = close < n ? close + 1 : n;
      continue;
    }
    std::size_t run = 1;
    while (i + run < n && text(i + run) == c) ++run;
    const char* directive = DirectiveFor(c, run);
    if (directive == nullptr) {
      literal(c);
      ++i;
      continue;
    }
    for (const char* d = directive; *d != '\0'; ++d) result += static_cast<WChar>(*d);
    i += run;
  }
  return result;
}

}  // namespace

DLLWString TranslateTimePicture(const char* picture) {
  return ToDLLWString(TranslatePicture(picture));
}

PictureText FetchTimePicture(const LocaleSettings& settings, std::uint32_t item,
                             const char* sourceFile, int line) {
  char picture[512];
  if (settings.Get(item, picture, sizeof picture) <= 0) {
    throw exception::WithLocation(WinError(), sourceFile, line);
  }
  picture[sizeof picture - 1] = '\0';
  return TranslatePicture(picture);
}

}  // namespace tl::kestrel::osdep
