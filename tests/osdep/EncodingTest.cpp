// SPDX-License-Identifier: MIT
// Each header names what its functions throw.
#include "osdep/_GetCodePageID.h"
namespace codepage_header {
using tl::kestrel::exception::InvalidLocale;
}  // namespace codepage_header
#include "osdep/AnsiToWide.h"
namespace ansitowide_header {
using tl::kestrel::osdep::WinError;
}  // namespace ansitowide_header

#include <gtest/gtest.h>
#include <locale.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ThreadLocale.h"
#include "osdep/AccessDenied.h"
#include "osdep/AnsiToWide.h"
#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/_GetCodePageID.h"
#include "osdep/testing/FailAllocation.h"
#ifdef _WIN32
#include "osdep/win32/WindowsSupport.h"
#endif

namespace tl::kestrel::osdep {
namespace {

using testsupport::ThreadLocale;

// The library's wide units of a UTF-16 text (the same units; on Windows they
// are wchar_t rather than char16_t).
std::basic_string<WChar> Units(const std::u16string& text) {
  return std::basic_string<WChar>(text.begin(), text.end());
}

std::u16string Widen(const std::string& narrow, const char* locale = "") {
  WChar* begin = nullptr;
  WChar* end = nullptr;
  AnsiToWide(narrow.data(), narrow.data() + narrow.size(), locale, begin, end);
  std::unique_ptr<WChar[]> owner(begin);
  EXPECT_EQ(WChar(), *end);
  return std::u16string(begin, end);
}

std::string Narrow(const std::u16string& wide, const char* locale = "") {
  char* begin = nullptr;
  char* end = nullptr;
  const std::basic_string<WChar> units = Units(wide);
  WideToAnsi(units.data(), units.data() + units.size(), locale, begin, end);
  std::unique_ptr<char[]> owner(begin);
  EXPECT_EQ('\0', *end);
  return std::string(begin, end);
}

// Whether a row of code page 0 can run on this platform: always where the
// thread's locale selects the codeset; on Windows (fixed ANSI code page) only
// rows of plain ASCII text, which every ANSI code page holds unchanged.
bool CodePageZeroRowRuns(const ThreadLocale& locale, const std::string& narrow,
                         const std::u16string& wide) {
  if (locale.ok()) return true;
  for (char c : narrow)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  for (char16_t c : wide)
    if (c > 0x7F) return false;
  return true;
}

#ifdef _WIN32
// Windows: how the system converter replaces what a code page cannot express
// is its own (best-fit characters such as e for U+00E9, U+30FB for a cut
// double-byte character, the high bit dropped in US-ASCII). A row whose
// expectation holds a replacement ('?' or U+FFFD) checks only that every
// character the code page has comes through, in order.
template <class String>
void ExpectConverted(const String& expected, const String& actual,
                     typename String::value_type replacement) {
  if (expected.find(replacement) == String::npos) {
    EXPECT_EQ(expected, actual);
    return;
  }
  std::size_t at = 0;
  for (auto c : expected) {
    if (c == replacement) continue;
    at = actual.find(c, at);
    ASSERT_NE(String::npos, at) << "a character the code page has was lost";
    ++at;
  }
}
#else
template <class String>
void ExpectConverted(const String& expected, const String& actual, typename String::value_type) {
  EXPECT_EQ(expected, actual);
}
#endif

TEST(EncodingTest, CodePageNamesCompareExactly) {
  EXPECT_EQ(0u, _GetCodePageID(""));
  EXPECT_EQ(20127u, _GetCodePageID("US-ASCII"));
  EXPECT_EQ(932u, _GetCodePageID("cp932"));
  for (const char* name : {"us-ascii", "CP932", "Cp932", "932", "20127", "0", "ASCII", "US-ASCII ",
                           " cp932", "UTF-8", "cp9320"}) {
    SCOPED_TRACE(name);
    try {
      _GetCodePageID(name);
      FAIL() << "accepted";
    } catch (const exception::InvalidLocale& e) {
      EXPECT_EQ(58, e.GetSourceLine());
      EXPECT_STREQ("osdep\\_GetCodePageID", e.GetSourceFile());
      EXPECT_STREQ("Invalid locale", e.what());
    }
  }
  EXPECT_THROW(_GetCodePageID(nullptr), exception::InvalidLocale);
}

TEST(EncodingTest, BadNameThrowsEvenForEmptyText) {
  const char narrow[] = "";
  const WChar wide[] = {0};
  WChar* wbegin = nullptr;
  WChar* wend = nullptr;
  char* begin = nullptr;
  char* end = nullptr;
  EXPECT_THROW(AnsiToWide(narrow, narrow, "utf8", wbegin, wend), exception::InvalidLocale);
  EXPECT_THROW(WideToAnsi(wide, wide, "utf8", begin, end), exception::InvalidLocale);
  EXPECT_EQ(nullptr, wbegin);
  EXPECT_EQ(nullptr, begin);
}

TEST(EncodingTest, EmptyRangesGiveOnlyTheTerminator) {
  for (const char* locale : {"", "US-ASCII", "cp932"}) {
    SCOPED_TRACE(locale);
    WChar* wbegin = nullptr;
    WChar* wend = nullptr;
    AnsiToWide(nullptr, nullptr, locale, wbegin, wend);
    EXPECT_EQ(wbegin, wend);
    EXPECT_EQ(WChar(), *wend);
    delete[] wbegin;
    char* begin = nullptr;
    char* end = nullptr;
    WideToAnsi(nullptr, nullptr, locale, begin, end);
    EXPECT_EQ(begin, end);
    EXPECT_EQ('\0', *end);
    delete[] begin;
  }
}

TEST(EncodingTest, BufferComesBackThroughPointersToo) {
  using namespace std::string_literals;
  const char narrow[] = "a\0b";
  WChar* wbegin = nullptr;
  WChar* wend = nullptr;
  AnsiToWide(narrow, narrow + 3, "US-ASCII", &wbegin, &wend);
  std::unique_ptr<WChar[]> wide(wbegin);
  EXPECT_EQ(u"a\0b"s, std::u16string(wbegin, wend));
  EXPECT_EQ(WChar(), *wend);
  char* begin = nullptr;
  char* end = nullptr;
  WideToAnsi(wbegin, wend, "US-ASCII", &begin, &end);
  std::unique_ptr<char[]> back(begin);
  EXPECT_EQ("a\0b"s, std::string(begin, end));
  EXPECT_EQ('\0', *end);
  // Nowhere to put the buffer: refused, nothing allocated.
  EXPECT_THROW(AnsiToWide(narrow, narrow + 3, "", &wbegin, nullptr), exception::InvalidArgument);
  EXPECT_THROW(WideToAnsi(wbegin, wend, "", nullptr, &end), exception::InvalidArgument);
}

TEST(EncodingTest, NarrowToWideTable) {
  using namespace std::string_literals;
  struct Row {
    const char* locale;  // thread's LC_CTYPE for code page 0
    const char* codePage;
    std::string narrow;
    std::u16string wide;
  } rows[] = {
      {"C", "", "plain text", u"plain text"},
      {"C", "", "a\0b"s, u"a\0b"s},                  // embedded NUL converts
      {"C", "", "caf\xC3\xA9", u"caf\uFFFD\uFFFD"},  // ASCII codeset: high bytes invalid
      {"C.UTF-8", "", "caf\xC3\xA9", u"caf\u00E9"},
      {"C.UTF-8", "", "\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"C.UTF-8", "",
       "a\xFF"
       "b",
       u"a\uFFFD"
       "b"},                                             // invalid byte
      {"C.UTF-8", "", "ab\xE2\x82", u"ab\uFFFD\uFFFD"},  // truncated at the end
      {"C.UTF-8", "", "\0\xC3\xA9\0"s, u"\0\u00E9\0"s},
      {"C.UTF-8", "US-ASCII", "caf\xC3\xA9", u"caf\uFFFD\uFFFD"},
      {"C.UTF-8", "cp932",
       "\x82\xA0\x83\x41"
       "A",
       u"\u3042\u30A2A"},
      {"C.UTF-8", "cp932", "\x5C\x7E", u"\\~"},
      {"C.UTF-8", "cp932", "x\x82", u"x\uFFFD"},  // lead byte without its trail
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.locale) + " / " + row.codePage + " / " + row.narrow);
    ThreadLocale locale(row.locale);
    ASSERT_TRUE(locale.ok() || !ThreadLocale::kSwitchable);
    if (row.codePage[0] == '\0' && !CodePageZeroRowRuns(locale, row.narrow, row.wide)) continue;
    ExpectConverted(row.wide, Widen(row.narrow, row.codePage), u'\uFFFD');
  }
}

TEST(EncodingTest, WideToNarrowTable) {
  using namespace std::string_literals;
  struct Row {
    const char* locale;
    const char* codePage;
    std::u16string wide;
    std::string narrow;
  } rows[] = {
      {"C", "", u"plain", "plain"},
      {"C", "", u"caf\u00E9", "caf?"},  // missing from the target
      {"C", "", u"a\0b"s, "a\0b"s},
      {"C", "", u"\U0001F600-x\xD800y\xDC00"s, "?-x?y?"},  // a pair, lone surrogates
      {"C.UTF-8", "", u"caf\u00E9", "caf\xC3\xA9"},
      {"C.UTF-8", "", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {"C.UTF-8", "", u"x\xD800y"s, "x?y"},                  // lone high surrogate
      {"C.UTF-8", "", u"x\xDC00"s, "x?"},                    // lone low surrogate at the end
      {"C.UTF-8", "US-ASCII", u"\U0001F600-\u00E9", "?-?"},  // a pair is one character
      {"C.UTF-8", "cp932", u"\u3042\u30A2A",
       "\x82\xA0\x83\x41"
       "A"},
      {"C.UTF-8", "cp932", u"\u00E9\u3042", "?\x82\xA0"},
      // Tag characters the target lacks become one '?' each; none vanishes.
      {"C", "", u"a\U000E0041b", "a?b"},
      {"C", "", u"\U0001F3F4\U000E0067\U000E0062\U000E007F!", "????!"},
      {"C.UTF-8", "US-ASCII", u"\U000E0000\U000E007F", "??"},
      {"C.UTF-8", "cp932", u"\u3042\U000E0020", "\x82\xA0?"},
      {"C.UTF-8", "", u"x\U000E0041", "x\xF3\xA0\x81\x81"},  // kept where the target has it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.locale) + " / " + row.codePage + " / " + row.narrow);
    ThreadLocale locale(row.locale);
    ASSERT_TRUE(locale.ok() || !ThreadLocale::kSwitchable);
    if (row.codePage[0] == '\0' && !CodePageZeroRowRuns(locale, row.narrow, row.wide)) continue;
    ExpectConverted(row.narrow, Narrow(row.wide, row.codePage), '?');
    if (row.codePage[0] == '\0' && row.wide.find(u'\0') == std::u16string::npos) {
      // The narrow string built from wide text converts the same way.
      const std::basic_string<WChar> units = Units(row.wide);
      ExpectConverted(row.narrow, std::string(DLLString(units.c_str()).c_str()), '?');
    }
  }
}

#ifndef _WIN32
// Code page 0 as another codeset: Linux only, since on Windows it is the
// process's ANSI code page, which no thread can switch;
// LongTextsConvertWholeThroughTheSystemConverter covers Windows instead.

// Texts long enough to overflow the first guess of the output size and the
// converter's internal scratch room, in both directions.
TEST(EncodingTest, LongTextsConvertWhole) {
  ThreadLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  std::string narrow;
  std::u16string wide;
  for (int i = 0; i < 3000; ++i) {
    narrow += i % 3 == 0 ? "\xE3\x81\x82" : i % 3 == 1 ? "\xC3\xA9" : "z";
    wide += i % 3 == 0 ? u'\u3042' : i % 3 == 1 ? u'\u00E9' : u'z';
  }
  narrow += '\xFF';
  wide += u'\uFFFD';
  EXPECT_EQ(wide, Widen(narrow));
  wide.back() = u'\xD800';  // lone surrogate at the very end
  narrow.back() = '?';
  EXPECT_EQ(narrow, Narrow(wide));

  DLLWString fromNarrow(narrow.c_str());
  EXPECT_EQ(fromNarrow.length(), fromNarrow.capacity());
  EXPECT_EQ(3001u, fromNarrow.length());
  DLLString back(fromNarrow);
  EXPECT_EQ(narrow, back.c_str());
  EXPECT_EQ(back.length(), back.capacity());
}

// The converter fills the caller's buffer (here one byte a unit) and then
// only counts what the rest needs. A replacement that falls where that buffer
// is full, or a byte before or after, must be counted, not written past it:
// sweep it across that boundary.
TEST(EncodingTest, ReplacementAtEveryOverflowBoundary) {
  ThreadLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  for (std::size_t accents = 0; accents < 12; ++accents) {
    for (std::size_t plain = 0; plain < 12; ++plain) {
      SCOPED_TRACE(std::to_string(accents) + " + " + std::to_string(plain));
      std::u16string wide(accents, u'\u00E9');
      wide += u'\xD800';  // a lone surrogate: replaced
      wide.append(plain, u'x');
      std::string expected;
      for (std::size_t i = 0; i < accents; ++i) expected += "\xC3\xA9";
      expected += '?';
      expected.append(plain, 'x');
      ASSERT_EQ(expected, Narrow(wide));
    }
  }
}
#endif  // !_WIN32

// A replaced tag character wherever the output outgrows the first guess of
// its size (one byte per unit) and the converter's scratch room.
TEST(EncodingTest, TagCharactersReplacedAtEveryLength) {
  for (std::size_t kana = 0; kana < 300; kana += 7) {
    SCOPED_TRACE(kana);
    std::u16string wide(kana, u'\u3042');
    wide += u"\U000E0020x";
    wide.append(kana, u'\u3042');
    std::string expected;
    for (std::size_t i = 0; i < kana; ++i) expected += "\x82\xA0";
    expected += "?x";
    for (std::size_t i = 0; i < kana; ++i) expected += "\x82\xA0";
    ExpectConverted(expected, Narrow(wide, "cp932"), '?');
  }
}

#ifndef _WIN32
// Code page 0 follows the thread's locale; on Windows it is the process's
// ANSI code page, which CodePageZeroIsTheAnsiCodePage checks instead.
TEST(EncodingTest, CodePageZeroFollowsTheThreadLocaleAndNeverChangesIt) {
  std::string before = setlocale(LC_ALL, nullptr);
  for (const char* name : {"C", "C.UTF-8", "C", "C.UTF-8"}) {
    SCOPED_TRACE(name);
    ThreadLocale locale(name);
    ASSERT_TRUE(locale.ok());
    std::u16string expected = std::strcmp(name, "C") == 0 ? u"\uFFFD\uFFFD" : u"\u00E9";
    EXPECT_EQ(expected, Widen("\xC3\xA9"));
  }
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}
#else
// Windows counterpart of the test above: code page 0 is the ANSI code page
// (GetACP), not the OEM code page nor UTF-8. Checked exactly for code page
// 1252 (Western systems, and Wine under an English or C locale), where the
// OEM code page 437 reads the same bytes differently.
TEST(EncodingTest, CodePageZeroIsTheAnsiCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << ::GetACP() << ", not 1252";
  EXPECT_EQ(u"caf\u00E9 \u20AC", Widen("caf\xE9 \x80"));
  EXPECT_EQ("caf\xE9 \x80", Narrow(u"caf\u00E9 \u20AC"));
  DLLWString wide("d\xE9j\xE0 vu");
  EXPECT_EQ(u"d\u00E9j\u00E0 vu", std::u16string(wide.begin(), wide.end()));
  EXPECT_EQ(7u, wide.capacity());
  EXPECT_STREQ("d\xE9j\xE0 vu", DLLString(wide).c_str());
  exception::AccessDenied denied(DLLWString(TL_W("C:\\caf\u00E9")));
  EXPECT_STREQ("Access denied: C:\\caf\xE9", denied.what());
}

// Windows counterpart of LongTextsConvertWhole: texts long enough to need the
// system converter's sizing pass in earnest, through code page 932 (named,
// so it does not depend on the system) both ways.
TEST(EncodingTest, LongTextsConvertWholeThroughTheSystemConverter) {
  std::string narrow;
  std::u16string wide;
  for (int i = 0; i < 3000; ++i) {
    narrow += i % 3 == 0 ? "\x82\xA0" : i % 3 == 1 ? "\x83\x41" : "z";
    wide += i % 3 == 0 ? u'\u3042' : i % 3 == 1 ? u'\u30A2' : u'z';
  }
  EXPECT_EQ(wide, Widen(narrow, "cp932"));
  EXPECT_EQ(narrow, Narrow(wide, "cp932"));
}
#endif

#ifndef _WIN32
// Linux only, as LongTextsConvertWhole; CodePageZeroIsTheAnsiCodePage holds
// the Windows counterpart.
TEST(EncodingTest, StringConversionConstructors) {
  ThreadLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());

  DLLWString null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(null.empty());
  EXPECT_EQ(0u, null.capacity());
  DLLWString empty("");
  EXPECT_TRUE(empty.empty());

  DLLWString accents("d\xC3\xA9j\xC3\xA0 vu");  // 9 bytes, 7 units
  EXPECT_EQ(std::u16string(u"d\u00E9j\u00E0 vu"), std::u16string(accents.begin(), accents.end()));
  EXPECT_EQ(7u, accents.capacity());
  EXPECT_EQ(WChar(), *accents.end());

  DLLString narrow(accents);
  EXPECT_STREQ("d\xC3\xA9j\xC3\xA0 vu", narrow.c_str());
  EXPECT_EQ(9u, narrow.capacity());
  DLLString fromPointer(accents.c_str());
  EXPECT_STREQ(narrow.c_str(), fromPointer.c_str());
  DLLString fromNull(static_cast<const WChar*>(nullptr));
  EXPECT_TRUE(fromNull.empty());
  EXPECT_TRUE(DLLString(DLLWString()).empty());

  exception::AccessDenied denied(DLLWString(TL_W("/tmp/\u00E9")));
  EXPECT_STREQ("Access denied: /tmp/\xC3\xA9", denied.what());
}
#endif  // !_WIN32

TEST(EncodingTest, ConversionConstructorsUnderAllocationFailure) {
#ifdef _WIN32
  // Windows: the same text in code page 1252, when that is the ANSI code
  // page (7 bytes rather than UTF-8's 9).
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << ::GetACP() << ", not 1252";
  const char* text = "d\xE9j\xE0 vu";
  const std::size_t narrowBytes = 7;
#else
  ThreadLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  const char* text = "d\xC3\xA9j\xC3\xA0 vu";
  const std::size_t narrowBytes = 9;
#endif
  DLLWString wide(text);
  // The first allocation holds the text; the second only shrinks it to the
  // exact length, so refusing that one must not lose anything.
  {
    testing::AllocationFailureScope refuse(1);
    EXPECT_THROW(DLLWString{text}, std::bad_alloc);
  }
  {
    testing::AllocationFailureScope refuse(1);
    EXPECT_THROW(DLLString{wide}, std::bad_alloc);
  }
  {
    testing::AllocationFailureScope refuse(2);
    DLLWString again(text);
    EXPECT_EQ(std::u16string(wide.begin(), wide.end()), std::u16string(again.begin(), again.end()));
    EXPECT_EQ(7u, again.capacity());
  }
  {
    testing::AllocationFailureScope refuse(2);
    DLLString narrow(wide);
    EXPECT_STREQ(text, narrow.c_str());
    EXPECT_EQ(narrowBytes, narrow.capacity());
  }
}

}  // namespace
}  // namespace tl::kestrel::osdep
