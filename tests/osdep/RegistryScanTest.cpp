// SPDX-License-Identifier: MIT
// The structural pre-pass of the Linux settings store's parser: the fastest
// path the build has against the portable one, and both against a plain
// search, on texts of every length around the 64-byte blocks, from every
// start.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "osdep/posix/RegistryScan.h"

namespace tl::kestrel::platform::store {
namespace {

// Texts made of the bytes the scan tells apart (and a few others), of
// lengths around the block size.
std::vector<std::string> Texts() {
  const std::string alphabet = "\n\"\\ a,0fF:\r\t";
  std::mt19937 random(20261230);
  std::vector<std::string> texts = {"", "\n", "\"", "\\", std::string(200, 'x')};
  for (std::size_t length :
       {1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 4095u, 4097u, 9000u}) {
    for (int round = 0; round < 3; ++round) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      if (round == 2 && length > 3) text[length / 2] = static_cast<char>(0xC3);  // not ASCII
      texts.push_back(text);
    }
  }
  texts.push_back(std::string(100, 'a') + '\0' + "b");  // a NUL
  // A NUL or a byte above 0x7F inside the whole blocks, at either end of a
  // 32- or 16-byte compare.
  for (std::size_t at : {0u, 15u, 31u, 32u, 63u, 64u, 127u}) {
    for (const char odd : {'\0', static_cast<char>(0x80)}) {
      std::string text(130, 'a');
      text[at] = odd;
      texts.push_back(text);
    }
  }
  return texts;
}

std::size_t Plain(const std::string& text, std::size_t from, TextMarks::Kind kind) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    const bool line = c == '\n';
    if (kind == TextMarks::kLineBreaks ? line : line || c == '\\' || c == '"') return i;
  }
  return text.size();
}

bool IsPlainAscii(const std::string& text) {
  for (const char c : text)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(RegistryScanTest, BothPathsMarkWhatAPlainSearchFinds) {
  const TextMarks::Kind kinds[] = {TextMarks::kLineBreaks, TextMarks::kTextStops};
  for (const std::string& text : Texts()) {
    SCOPED_TRACE(text.size());
    TextMarks fastest(text.data(), text.size(), 0, ScanPath::kFastest);
    TextMarks sse2(text.data(), text.size(), 0, ScanPath::kSse2);
    TextMarks portable(text.data(), text.size(), 0, ScanPath::kPortable);
    EXPECT_EQ(IsPlainAscii(text), fastest.ScanAll());
    EXPECT_EQ(IsPlainAscii(text), sse2.ScanAll());
    EXPECT_EQ(IsPlainAscii(text), portable.ScanAll());
    EXPECT_EQ(portable.words(), fastest.words());
    EXPECT_EQ(portable.words(), sse2.words());
    // From every start, scanned lazily as far as asked (the way a section
    // is read) and scanned whole.
    for (std::size_t start = 0; start <= text.size(); start += (text.size() > 200 ? 37 : 1)) {
      for (const TextMarks::Kind kind : kinds) {
        TextMarks lazy(text.data(), text.size(), start, ScanPath::kFastest);
        for (std::size_t from = start; from <= text.size(); from += 1 + from % 7) {
          const std::size_t expected = Plain(text, from, kind);
          ASSERT_EQ(expected, lazy.Next(kind, from)) << "lazy from " << start << " at " << from;
          ASSERT_EQ(expected, fastest.Next(kind, from)) << "whole at " << from;
        }
      }
    }
  }
}

TEST(RegistryScanTest, HexRunsAgreeOnBothPaths) {
  // With bytes that lowering (bit 5 set) or a subtraction could mistake for
  // a digit, a letter or a comma.
  const std::string alphabet = "0123456789abcdefABCDEFgG,,,  \\\r\n\f\x10\x19\x8c\xac\xc1Ll/:@`";
  std::mt19937 random(7);
  std::vector<std::string> texts = {
      "",
      "0",
      "00",
      "00,",
      "00,11,22,33,44,55,66,77,88,99,aa,",
      "0000abcd",
      "123456789abcdef0123",
      "00,1x,22",
      "0a,1B,c2,d3,e4,f5,06,17,28,39,4a,5b,6c,7D,8e,9F,a0,b1,c2,d3,e4"};
  // Groups over several 15-byte steps, and the same with one damaged.
  std::string longGroups;
  for (int i = 0; i < 33; ++i) longGroups += "7e,";
  texts.push_back(longGroups);
  longGroups[61] = 'x';
  texts.push_back(longGroups);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t length = random() % 80;
    for (std::size_t i = 0; i < length; ++i)
      text += (random() % 4 != 0) ? (i % 3 == 2 ? ',' : "0123456789abcdefABCDEF"[random() % 22])
                                  : alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const char* begin = text.data();
    const char* readable = begin + text.size();
    for (std::size_t at = 0; at <= text.size(); ++at) {
      for (std::size_t end = at; end <= text.size(); ++end) {
        const char* p = begin + at;
        const std::size_t digits = HexDigitRun(p, begin + end, readable, ScanPath::kPortable);
        const std::size_t pairs = HexPairRun(p, begin + end, readable, ScanPath::kPortable);
        ASSERT_EQ(digits, HexDigitRun(p, begin + end, readable)) << at << " to " << end;
        ASSERT_EQ(pairs, HexPairRun(p, begin + end, readable)) << at << " to " << end;
        // The portable path against the definitions.
        std::size_t wantDigits = 0;
        while (wantDigits < 16 && at + wantDigits < end &&
               std::isxdigit(static_cast<unsigned char>(text[at + wantDigits])))
          ++wantDigits;
        std::size_t wantPairs = 0;
        while (at + wantPairs + 3 <= end &&
               std::isxdigit(static_cast<unsigned char>(text[at + wantPairs])) &&
               std::isxdigit(static_cast<unsigned char>(text[at + wantPairs + 1])) &&
               text[at + wantPairs + 2] == ',')
          wantPairs += 3;
        ASSERT_EQ(wantDigits, digits);
        ASSERT_EQ(wantPairs, pairs);
        const std::size_t groups = HexGroupRun(p, begin + end, readable, ScanPath::kPortable);
        ASSERT_EQ(groups, HexGroupRun(p, begin + end, readable)) << at << " to " << end;
        std::size_t wantGroups = 0;
        while (at + wantGroups < end &&
               (wantGroups % 3 == 2
                    ? text[at + wantGroups] == ','
                    : std::isxdigit(static_cast<unsigned char>(text[at + wantGroups])) != 0))
          ++wantGroups;
        ASSERT_EQ(wantGroups, groups) << at << " to " << end;
      }
    }
  }
}

}  // namespace
}  // namespace tl::kestrel::platform::store

#endif  // _WIN32
