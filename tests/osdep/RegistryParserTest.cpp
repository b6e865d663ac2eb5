// SPDX-License-Identifier: MIT
// The parser of the Linux settings store (osdep/posix); Windows keeps its
// settings in the registry itself.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "osdep/posix/RegistryStore.h"

namespace tl::kestrel::platform::store {
namespace {

struct Parsed {
  bool ok = false;
  ParseError error;
  std::vector<std::string> keys;    // "root:path"
  std::vector<std::string> values;  // "name|type|hex bytes"
};

class Recorder : public ParseSink {
 public:
  explicit Recorder(Parsed& out) : m_out(out) {}
  bool OnKey(RootId root, std::string_view path) override {
    m_out.keys.push_back(std::to_string(root) + ":" + std::string(path));
    return true;
  }
  void OnDeleteKey(RootId root, std::string_view path) override {
    m_out.keys.push_back("-" + std::to_string(root) + ":" + std::string(path));
  }
  void OnDeleteValue(std::string_view name) override {
    m_out.values.push_back(std::string(name) + "|-");
  }
  void OnValue(std::string_view name, std::uint32_t type,
               std::vector<unsigned char>& data) override {
    static const char digits[] = "0123456789abcdef";
    std::string bytes;
    for (unsigned char b : data) {
      bytes += digits[b >> 4];
      bytes += digits[b & 15];
    }
    m_out.values.push_back(std::string(name) + "|" + std::to_string(type) + "|" + bytes);
  }

 private:
  Parsed& m_out;
};

Parsed Parse(const std::string& text, unsigned roots = kMachineRoots,
             std::uint32_t codePage = kDefaultAnsiCodePage) {
  Parsed out;
  Recorder sink(out);
  out.ok = ParseRegistryFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                             roots, sink, &out.error, codePage);
  return out;
}

const std::string kHead = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n";

TEST(RegistryParserTest, DecodesEachKindOfValue) {
  struct Row {
    const char* line;
    const char* value;
  } rows[] = {
      {"\"a\"=dword:00000102", "a|4|02010000"},
      {"\"a\" = DWORD:ffffffff  ", "a|4|ffffffff"},
      {"@=\"x\"", "|1|78000000"},
      {"\"q\\\"\\\\\"=\"\"", "q\"\\|1|0000"},
      {"\"a\"=\"\xC3\xA9\"", "a|1|e9000000"},
      {"\"a\"=\"\xF0\x9F\x98\x80\"", "a|1|3dd800de0000"},
      {"\"a\"=hex:", "a|3|"},
      {"\"a\"=hex:1,0a, ff ,00", "a|3|010aff00"},
      {"\"a\"=hex(2):41,00,00,00", "a|2|41000000"},
      {"\"a\"=hex(b):01,00,00,00,00,00,00,00", "a|11|0100000000000000"},
      {"\"a\"=hex(0):", "a|0|"},
      {"\"a\"=hex(7):41,00,00,00,00,00", "a|7|410000000000"},
      {"\"a\"=hex(ffffffff):01", "a|4294967295|01"},
      {"\"a\"=hex:01,\\\n  02,\\\n\t03", "a|3|010203"},
      {"\"a\"=hex:\\\n  02", "a|3|02"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Parsed parsed = Parse(kHead + row.line + "\n");
    ASSERT_TRUE(parsed.ok) << parsed.error.reason;
    ASSERT_EQ(1u, parsed.values.size());
    EXPECT_EQ(row.value, parsed.values[0]);
  }
}

// Deletion lines are reported in their place; the value lines below a
// deleted key belong to no key. A malformed deletion refuses the file.
TEST(RegistryParserTest, DeletionLinesAreReportedInOrder) {
  const Parsed parsed =
      Parse(kHead +
            "\"a\"=-\n@ = -  \r\n[-HKEY_LOCAL_MACHINE\\K\\Sub]\n\"x\"=dword:1\n"
            "\"y\"=-\n[-hkey_users\\S]  \r\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"t\"\n");
  ASSERT_TRUE(parsed.ok) << parsed.error.reason << " at " << parsed.error.line;
  EXPECT_EQ((std::vector<std::string>{"2:K", "-2:K\\Sub", "-3:S", "2:K"}), parsed.keys);
  EXPECT_EQ((std::vector<std::string>{"a|-", "|-", "a|1|74000000"}), parsed.values);

  struct Row {
    std::string line;
    const char* reason;
  } rows[] = {
      {"[-HKEY_LOCAL_MACHINE]", "a root key cannot be deleted"},
      {"[-]", "empty key name"},
      {"[-HKEY_CURRENT_USER\\X]", "root key kept in the other folder"},
      {"[-HKEY_LOCAL_MACHINE\\X\\\\Y]", "empty part in a key name"},
      {"[--HKEY_LOCAL_MACHINE\\X]", "unknown root key"},
      {"\"a\"=- x", "text after the - that deletes a value"},
      {"\"a\"=-1", "text after the - that deletes a value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Parsed bad = Parse(kHead + row.line + "\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(3u, bad.error.line);
    EXPECT_STREQ(row.reason, bad.error.reason);
  }
}

// Quotes in a key name are characters like any other, also right beside a
// backslash; only two backslashes side by side make an empty part. Each name
// is tried at every place across a 64-byte stretch of the text.
TEST(RegistryParserTest, QuotesInKeyNamesAreCharacters) {
  struct Row {
    const char* tail;    // after "[HKEY_LOCAL_MACHINE\\" and the padding
    const char* reason;  // null: read, with the path as written
  } rows[] = {
      {"\"\\\"b\"]", nullptr},
      {"a\"\\b]", nullptr},
      {"a\\\"\"\\b]", nullptr},
      {"a\"\\\\b]", "empty part in a key name"},
      {"a\\\\\"b]", "empty part in a key name"},
      {"a\"\\]", "empty part in a key name"},
  };
  for (const Row& row : rows) {
    for (std::size_t pad = 0; pad < 70; ++pad) {
      const std::string path = std::string(pad, 'p') + row.tail;
      SCOPED_TRACE(path);
      const Parsed parsed = Parse(kHead + "[HKEY_LOCAL_MACHINE\\" + path + "\n");
      if (row.reason == nullptr) {
        ASSERT_TRUE(parsed.ok) << parsed.error.reason;
        EXPECT_EQ("2:" + path.substr(0, path.size() - 1), parsed.keys.back());
      } else {
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(row.reason, parsed.error.reason);
      }
    }
  }
  EXPECT_STREQ("unknown root key", Parse(kHead + "[HKEY_LOCAL_MACHINE\"\\K]\n").error.reason);
  EXPECT_STREQ("unknown root key", Parse(kHead + "[\"HKEY_LOCAL_MACHINE\\K]\n").error.reason);
}

TEST(RegistryParserTest, Regedit4KeepsTextBytesNarrow) {
  const Parsed parsed =
      Parse("REGEDIT4\r\n[HKEY_USERS\\S]\r\n\"e\"=hex(2):25,c3,a9,00\r\n\"b\"=hex:c3,a9\r\n");
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ((std::vector<std::string>{"3:S"}), parsed.keys);
  // The narrow text becomes UTF-16LE; other types keep their bytes.
  EXPECT_EQ((std::vector<std::string>{"e|2|2500e9000000", "b|3|c3a9"}), parsed.values);
}

// An 8-bit file that is not UTF-8 is read in the ANSI code page, the same way
// for texts, comments and the narrow bytes of REGEDIT4's hex(2) and hex(7);
// a UTF-8 file reads as UTF-8, and its hex(2) bytes too where they are UTF-8.
TEST(RegistryParserTest, FilesThatAreNotUtf8ReadInTheAnsiCodePage) {
  struct Row {
    const char* name;
    std::string text;
    std::uint32_t codePage;
    std::vector<std::string> values;
  } rows[] = {
      {"Windows-1252, REGEDIT4",
       "REGEDIT4\r\n; caf\xE9\r\n[HKEY_USERS\\Caf\xE9]\r\n\"n\xE9\"=\"caf\xE9 \x80\x81\"\r\n"
       "\"e\"=hex(2):63,61,66,e9,00\r\n\"m\"=hex(7):e9,00,00\r\n\"b\"=hex:e9\r\n",
       1252,
       {"n\xC3\xA9|1|6300 6100 6600 e900 2000 ac20 8100 0000", "e|2|6300 6100 6600 e900 0000",
        "m|7|e900 0000 0000", "b|3|e9"}},
      {"Windows-1251, version 5",
       "Windows Registry Editor Version 5.00\n[HKEY_USERS\\K]\n\"\xC8\"=\"\xE8\xFF\"\n",
       1251,
       {"\xD0\x98|1|3804 4f040000"}},
      {"UTF-8, REGEDIT4",
       "REGEDIT4\n[HKEY_USERS\\K]\n\"t\"=\"\xC3\xA9\"\n\"u\"=hex(2):c3,a9,00\n"
       "\"a\"=hex(2):e9,00\n",
       1251,
       {"t|1|e900 0000", "u|2|e900 0000", "a|2|3904 0000"}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (std::string& value : row.values)
      value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    const Parsed parsed = Parse(row.text, kUserRoots | kMachineRoots, row.codePage);
    ASSERT_TRUE(parsed.ok) << parsed.error.reason << " at " << parsed.error.line;
    EXPECT_EQ(row.values, parsed.values);
  }
  // A UTF-8 byte-order mark promises UTF-8; a NUL is refused in any file.
  EXPECT_FALSE(Parse("\xEF\xBB\xBFREGEDIT4\n; caf\xE9\n").ok);
  EXPECT_FALSE(Parse(std::string("REGEDIT4\n; caf\xE9\0\n", 16)).ok);
  // Asked to leave such files unread, the parser says why.
  const std::string ansi = "REGEDIT4\n; caf\xE9\n";
  std::string storage;
  std::string_view text;
  bool isAnsi = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ansi.data());
  EXPECT_NE(nullptr, DecodeStoreFile(bytes, ansi.size(), 0, storage, text, isAnsi));
  EXPECT_TRUE(isAnsi);
  EXPECT_EQ(nullptr, DecodeStoreFile(bytes, ansi.size(), 1252, storage, text, isAnsi));
  EXPECT_TRUE(isAnsi);
  EXPECT_EQ("REGEDIT4\n; caf\xC3\xA9\n", text);
  EXPECT_TRUE(Parse(ansi, kMachineRoots, 1252).ok);
}

TEST(RegistryParserTest, ReportsTheLineOfTheFirstFault) {
  struct Row {
    std::string text;
    std::size_t line;
  } rows[] = {
      {"", 1},
      {"REGEDIT5\n", 1},
      {kHead + "\"a\"=dword:1\n\n; fine\n\"b\"=dword:\n", 6},
      {kHead + "\"a\"=hex:01,\\\n 02,\\\n 0x\n", 5},
      {kHead + "\"a\"=hex:01,\\\n", 3},
      {kHead + "[HKEY_CURRENT_USER\\X]\n", 3},
      {std::string("\xEF\xBB\xBF") + kHead + "\"a\"=\"\\t\"\n", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Parsed parsed = Parse(row.text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(row.line, parsed.error.line);
    EXPECT_NE(nullptr, parsed.error.reason);
  }
  // The same user key is fine in the user's folder.
  EXPECT_TRUE(Parse("REGEDIT4\n[HKEY_CURRENT_USER\\X]\n", kUserRoots).ok);
  EXPECT_FALSE(Parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n", kUserRoots).ok);
}

TEST(RegistryParserTest, LongAndDamagedInputStaysInsideItsBuffer) {
  // One very long continued hex value and one very long text.
  std::string text = kHead + "\"big\"=hex:";
  for (int i = 0; i < 100000; ++i) text += (i % 16 == 15) ? "ab,\\\n  " : "ab,";
  text += "ab\n\"long\"=\"" + std::string(200000, 'x') + "\"\n";
  const Parsed parsed = Parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.error.reason << " at " << parsed.error.line;
  ASSERT_EQ(2u, parsed.values.size());
  EXPECT_EQ(4 + 1 + 1 + 100001u * 2, parsed.values[0].size());

  // Every prefix of a valid file is either accepted or refused with a fault
  // in one of its lines, never read past (no slack after its end).
  const std::string valid = kHead + "\"a\"=hex(2):41,00,\\\n 42,00\n\"b\"=\"t\\\"\"\n@=dword:1\n";
  std::size_t accepted = 0;
  for (std::size_t length = 0; length <= valid.size(); ++length) {
    const std::string prefix = valid.substr(0, length);
    SCOPED_TRACE(prefix);
    std::vector<unsigned char> exact(prefix.begin(), prefix.end());
    Parsed out;
    Recorder sink(out);
    ParseError error;
    if (ParseRegistryFile(exact.data(), exact.size(), kMachineRoots, sink, &error)) {
      ++accepted;
      continue;
    }
    EXPECT_NE(nullptr, error.reason);
    EXPECT_GE(error.line, 1u);
    EXPECT_LE(error.line,
              1u + static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '\n')));
  }
  // The whole file, and the prefixes that end between its lines and items.
  EXPECT_TRUE(Parse(valid).ok);
  EXPECT_GE(accepted, 10u);
}

// Values that no sink asks for are only checked, partly by a shorter way for
// the common shapes of lines; the verdict and the line of a fault must be the
// same either way, and keys must still be reported at the same places.
TEST(RegistryParserTest, UnwantedValuesGetTheSameVerdict) {
  class Keys : public ParseSink {
   public:
    explicit Keys(bool want) : m_want(want) {}
    bool OnKey(RootId root, std::string_view path) override {
      keys.push_back(std::to_string(root) + ":" + std::string(path));
      return m_want;
    }
    void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}
    std::vector<std::string> keys;

   private:
    bool m_want;
  };
  struct Row {
    std::string body;  // after kHead, whose key line is line 2; a key line
                       // follows when the body ends with a line break
    std::size_t line;  // of the fault; 0 when the file is fine
    // The keys of a fine file whose body names keys of its own.
    std::vector<std::string> keys = {};
  } rows[] = {
      {"\"a\"=dword:0000000a\n", 0},
      {"\"a\"=dword:0000000a", 0},
      {"\"a\"=dword:12 \t\r\n", 0},
      {"\"a\"=dword:1\r", 0},
      {"\"a\"=dword:123456789\n", 3},
      {"\"a\"=dword:\n", 3},
      {"\"a\"=dword:12x\n", 3},
      {"\"a\"=dword:1\r\r\n", 3},
      {"\"\"=dword:1\n\"b\"=DWORD:2\n", 0},
      {"\"a\"=\"t\"\r\n\r\n\"b\"=\"\"\n", 0},
      {"\"a\"=\"t\" x\n", 3},
      {"\"a\"=\"t\n\"b\"=\"u\"\n", 3},
      {"\"a\"=\"t\\q\"\n", 3},
      {"\"a\"=\"\\\\\"\n\"b\"=\"\\\"\"\n", 0},
      {"\"a\\\"b\"=\"\\\\\\\"\"\n", 0},
      {"\"a\"=\"t\\\n", 3},
      {"\"a\"=\"t\\", 3},
      {"\"a\\\r\"=\"\"\n", 3},
      {"; note \"\n;\n\"a\"=\"t\\q\"\n", 5},
      {"; last", 0},
      {"\"a\"=dword:1\n \t", 0},
      {"\t\"a\"=dword:1\n \t\n", 0},
      {"\"a\r\"=\"t\r\"\n", 0},
      {"\"a\"=hex:01,02\n", 0},
      {"\"a\"=hex:01,\n", 3},
      {"\"a\"=hex:0102\n", 3},
      {"\"a\"=hex:01,002\n", 3},
      {"\"a\"=hex:01,02\\\n", 3},
      {"\"a\"=hex:01,\\\n  02\n", 0},
      {"\"a\"=hex:01,\\ \r\n\t02,\\\r\n  03\r\n\"b\"=dword:\r\n", 6},
      {"\"a\"=hex:01,\\\n\n", 4},
      {"\"a\"=hex:01,\\\n", 4},
      {"\"a\"=hex:01,\\", 3},
      {"\"a\"=hex:01,\\\r", 3},
      {"\"a\"=hex:01,\\\n  \\\n  02\n", 0},
      {"\"a\"=hex(2):41,00\n\"b\"=hex(2:41\n", 4},
      {"\"a\"=hex(7):41,00,\\\n  42,00\n; note\n  \n\"b\"=-x\n", 7},
      // Lines of groups around the 15-byte steps of their check, and at the
      // end of the text.
      {"\"a\"=hex:00,01,02,03,04,05", 0},
      {"\"a\"=hex:00,01,02,03,04,0\n", 0},
      {"\"a\"=hex:00,01,02,03,04,\\\r\n  05,06,07,08,09,0a,0b,0c,0d,0e,0f\r\n", 0},
      {"\"a\"=hex:00,01,02,03,04,05,06,07,08,09,\\\r\n  0a,0b,0c,0d,0e,0f,1x\r\n", 4},
      {"\"a\"=hex:00,01,02,03,04,\\\r", 3},
      {"\"a\" = dword:1\n\"b\"\t=\"t\"\n", 0},
      // Key lines: any root spelling, lines ending at the end of the text or
      // with a lone CR there, backslashes on both sides of a 16-byte step.
      {"[HKEY_USERS\\A]", 0, {"2:K", "3:A"}},
      {"[HKEY_USERS\\A]\r", 0, {"2:K", "3:A"}},
      {"[HKEY_USERS] \t\r\n", 0, {"2:K", "3:", "3:After"}},
      {"[hkey_classes_ROOT\\x]\n\n; c\r\n[HKEY_LOCAL_MACHINE\\" + std::string(40, 'p') + "]\n",
       0,
       {"2:K", "0:x", "2:" + std::string(40, 'p'), "3:After"}},
      {"  [HKEY_USERS\\A]\n", 0, {"2:K", "3:A", "3:After"}},
      {"[HKEY_USERS\\abcdefghijklmnopqrstuvwxyz\\0123]\n",
       0,
       {"2:K", "3:abcdefghijklmnopqrstuvwxyz\\0123", "3:After"}},
      {"[HKEY_Current_User\\x]\n", 3},
      {"[HKEY_USER\\x]\n", 3},
      {"[HKEY_USERSX\\x]\n", 3},
      {"[HKEY_CLASSES_RO\xC3\x96\\x]\n", 3},
      {"[HKEY_CURRENT_US\xC3\x89\\x]\n", 3},
      {"[HKEY_USERS\\]\n", 3},
      {"[HKEY_USERS\\abcd\\\\e]\n", 3},
      {"[HKEY_USERS\\abc\\\\e]\n", 3},
      {"[HKEY_USERS\\a]x\n", 3},
      {"[HKEY_USERS\\a\n", 3},
      {"[HKEY_USERS\\a", 3},
      {"\n; c\n\r\n[HKEY_USERS\\A]\n[HKEY_USERS\\B\\\\C]\n", 7},
      // Names longer than the 64 bytes read at once: two backslashes side
      // by side before, across and after the end of the first 64.
      {"[HKEY_USERS\\" + std::string(51, 'a') + "\\\\b]\n", 3},
      {"[HKEY_USERS\\" + std::string(52, 'a') + "\\\\b]\n", 3},
      {"[HKEY_USERS\\" + std::string(53, 'a') + "\\\\b]\n", 3},
      {"[HKEY_USERS\\" + std::string(52, 'a') + "\\" + std::string(70, 'b') + "\\c]\n",
       0,
       {"2:K", "3:" + std::string(52, 'a') + "\\" + std::string(70, 'b') + "\\c", "3:After"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    const bool last = row.body.back() != '\n';
    const std::string text = kHead + row.body + (last ? "" : "[HKEY_USERS\\After]\n");
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    Keys wanted(true);
    Keys unwanted(false);
    ParseError wantedError;
    ParseError unwantedError;
    const bool wantedOk =
        ParseRegistryFile(bytes, text.size(), kMachineRoots, wanted, &wantedError);
    const bool unwantedOk =
        ParseRegistryFile(bytes, text.size(), kMachineRoots, unwanted, &unwantedError);
    EXPECT_EQ(row.line == 0, wantedOk);
    EXPECT_EQ(row.line == 0, unwantedOk);
    if (row.line != 0) {
      EXPECT_EQ(row.line, wantedError.line);
      EXPECT_EQ(row.line, unwantedError.line);
      EXPECT_STREQ(wantedError.reason, unwantedError.reason);
    } else if (!row.keys.empty()) {
      EXPECT_EQ(row.keys, unwanted.keys);
    } else {
      const std::vector<std::string> keys =
          last ? std::vector<std::string>{"2:K"} : std::vector<std::string>{"2:K", "3:After"};
      EXPECT_EQ(keys, unwanted.keys);
    }
    EXPECT_EQ(wanted.keys, unwanted.keys);
  }
}

// Long hex lists and texts are checked many bytes at a time; a fault at any
// place in them must still be found, at the same line as the full parse.
TEST(RegistryParserTest, DamageAnywhereInLongValuesIsFound) {
  class Nothing : public ParseSink {
   public:
    explicit Nothing(bool want) : m_want(want) {}
    bool OnKey(RootId, std::string_view) override { return m_want; }
    void OnValue(std::string_view, std::uint32_t, std::vector<unsigned char>&) override {}

   private:
    bool m_want;
  };
  std::string hex = "\"h\"=hex:";
  for (int i = 0; i < 40; ++i) hex += (i % 3 == 0) ? "aF," : "09,";
  hex += "\\\r\n  0a,1B,c2,d3,e4,f5,06,17,28,39,4a,5b,6c\r\n";
  const std::string text =
      "\"t\"=\"" + std::string(40, 'x') + "\\\\" + std::string(20, 'y') + "\"\r\n";
  const std::string body = hex + text + "\"d\"=dword:1\r\n";
  const char replacements[] = {'g', 'G', '/',  ':',  '@',    '`', ',',
                               ' ', '"', '\\', '\n', '\x80', '0'};
  for (std::size_t at = 0; at < body.size(); ++at) {
    for (const char replacement : replacements) {
      std::string damaged = kHead + body;
      damaged[kHead.size() + at] = replacement;
      SCOPED_TRACE(damaged);
      const auto* bytes = reinterpret_cast<const unsigned char*>(damaged.data());
      Nothing wanted(true);
      Nothing unwanted(false);
      ParseError wantedError;
      ParseError unwantedError;
      const bool wantedOk =
          ParseRegistryFile(bytes, damaged.size(), kMachineRoots, wanted, &wantedError);
      ASSERT_EQ(wantedOk,
                ParseRegistryFile(bytes, damaged.size(), kMachineRoots, unwanted, &unwantedError));
      if (!wantedOk) {
        ASSERT_EQ(wantedError.line, unwantedError.line);
        ASSERT_STREQ(wantedError.reason, unwantedError.reason);
      }
    }
  }
  // The undamaged values are fine, and a few damages are surely faults.
  Nothing unwanted(false);
  const std::string fine = kHead + body;
  EXPECT_TRUE(ParseRegistryFile(reinterpret_cast<const unsigned char*>(fine.data()), fine.size(),
                                kMachineRoots, unwanted, nullptr));
  for (const std::size_t at : {std::size_t{11}, std::size_t{40}, hex.size() - 4}) {
    SCOPED_TRACE(at);
    std::string damaged = fine;
    damaged[kHead.size() + at] = 'g';
    EXPECT_FALSE(ParseRegistryFile(reinterpret_cast<const unsigned char*>(damaged.data()),
                                   damaged.size(), kMachineRoots, unwanted, nullptr));
  }
}

TEST(RegistryParserTest, CaseFoldingMatchesEquality) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  } rows[] = {
      {"Kestrel Shared", "KESTREL shared", true},
      {"Kestrel", "Kestrel Shared", false},
      {"", "", true},
      {"a\\b", "A\\B", true},
      {"x", "y", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    EXPECT_EQ(row.equal, EqualIgnoringCase(row.a, row.b));
    std::string a, b;
    AppendFolded(a, row.a);
    AppendFolded(b, row.b);
    EXPECT_EQ(row.equal, a == b);
  }
}

}  // namespace
}  // namespace tl::kestrel::platform::store

#endif  // _WIN32
