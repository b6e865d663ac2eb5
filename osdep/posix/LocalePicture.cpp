// SPDX-License-Identifier: MIT
// POSIX systems only: strftime patterns of the C library's locale data
// rewritten in the locale picture syntax, so that the portable picture
// translation reads them as it reads the pictures of Windows.
#include "osdep/posix/LocalePicture.h"

namespace tl::kestrel::platform {

namespace {

// Only ASCII letters count, so a literal such as "年" goes into the picture unquoted.
bool IsLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Quotes the whole literal once it holds a letter, since a bare letter would read as part of a
// run: "%d de %B" becomes "dd' de 'MMMM". Rewrite has already dropped any quote inside it, so the
// pair stays balanced. An empty literal adds nothing.
void AppendLiteral(std::u16string& picture, const std::u16string& literal) {
  bool letters = false;
  for (char16_t c : literal) letters = letters || IsLetter(c);
  if (letters) {
    picture += u'\'';
    picture += literal;
    picture += u'\'';
  } else {
    picture += literal;
  }
}

// Gathers literal text until a directive yields a run or a composite, then flushes it first, so
// that the output keeps the pattern's order.
void Rewrite(const char16_t* pattern, const char16_t* amPmPattern, int depth,
             std::u16string& picture) {
  std::u16string literal;
  for (const char16_t* p = pattern; *p != 0; ++p) {
    if (*p != '%') {
      if (*p != '\'') literal += *p;  // a quote cannot be expressed in a picture
      continue;
    }
    // Flags, width and the E/O modifiers of glibc's directives.
    bool unpadded = false;
    ++p;
    // Of the flags only '-' matters: "%-d" gives "d" where "%d" gives "dd".
    while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') {
      if (*p == '-') unpadded = true;
      ++p;
    }
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == 'E' || *p == 'O') ++p;
    // The pattern ended inside a directive: going on would step past its terminator. Text gathered
    // so far is still flushed below.
    if (*p == 0) break;
    const char16_t* run = nullptr;
    const char16_t* composite = nullptr;
    switch (*p) {
      case 'H':
        run = unpadded ? u"H" : u"HH";
        break;
      case 'k':
        run = u"H";
        break;
      case 'I':
        run = unpadded ? u"h" : u"hh";
        break;
      case 'l':
        run = u"h";
        break;
      case 'M':
        run = unpadded ? u"m" : u"mm";
        break;
      case 'S':
        run = unpadded ? u"s" : u"ss";
        break;
      case 'p':
      case 'P':
        run = u"tt";
        break;
      case 'd':
        run = unpadded ? u"d" : u"dd";
        break;
      case 'e':
        run = u"d";
        break;
      case 'm':
        run = unpadded ? u"M" : u"MM";
        break;
      case 'y':
        run = unpadded ? u"y" : u"yy";
        break;
      case 'Y':
        run = u"yyyy";
        break;
      case 'b':
      case 'h':
        run = u"MMM";
        break;
      case 'B':
        run = u"MMMM";
        break;
      case 'a':
        run = u"ddd";
        break;
      case 'A':
        run = u"dddd";
        break;
      case 'r':
        // An expansion gets a null 12-hour format, so a locale format that itself holds %r takes
        // the default instead of expanding itself again.
        composite = amPmPattern != nullptr && *amPmPattern != 0 ? amPmPattern : u"%I:%M:%S %p";
        break;
      case 'T':
        composite = u"%H:%M:%S";
        break;
      case 'D':
        composite = u"%m/%d/%y";
        break;
      case 'R':
        composite = u"%H:%M";
        break;
      case 'F':
        composite = u"%Y-%m-%d";
        break;
      case 'n':
      case 't':
        literal += u' ';
        continue;
      case '%':
        literal += u'%';
        continue;
      default:
        // The literal is not flushed here, so the text on both sides of a dropped directive joins:
        // "%H:%M %Z" ends as "HH:mm ".
        continue;  // no picture counterpart
    }
    AppendLiteral(picture, literal);
    literal.clear();
    if (run != nullptr) {
      picture += run;
    } else if (depth < 2) {
      // Composites expand at depths 0 and 1; one met at depth 2 adds nothing, which bounds the
      // recursion.
      Rewrite(composite, nullptr, depth + 1, picture);
    }
  }
  AppendLiteral(picture, literal);
}

}  // namespace

std::u16string StrftimeToPicture(const std::u16string& pattern, const std::u16string* amPmPattern) {
  std::u16string picture;
  Rewrite(pattern.c_str(), amPmPattern != nullptr ? amPmPattern->c_str() : nullptr, 0, picture);
  return picture;
}

}  // namespace tl::kestrel::platform
