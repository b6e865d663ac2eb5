// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the parser of the registry store's
// export files (see RegistryStore.h for the syntax).
#include <algorithm>
#include <cstring>
#include <string>

#include "osdep/posix/RegistryScan.h"
#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform::store {
namespace {

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";

struct RootName {
  const char* text;
  std::size_t length;
  RootId root;
};
constexpr RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", 17, kClassesRoot},
    {"HKEY_CURRENT_USER", 17, kCurrentUser},
    {"HKEY_LOCAL_MACHINE", 18, kLocalMachine},
    {"HKEY_USERS", 10, kUsers},
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Hex digit values by character; -1 for every other character.
struct HexTable {
  signed char value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<signed char>(c - 'A' + 10);
  }
};
constexpr HexTable kHex;

int HexValue(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when [text, end) starts with the lower-case ASCII word `word`, in any
// case; all its letters compared at once.
template <std::size_t N>
bool StartsWithLower(const char* text, const char* end, const char (&word)[N]) {
  constexpr std::size_t kLength = N - 1;
  static_assert(kLength < 8, "a short word");
  const auto left = static_cast<std::size_t>(end - text);
  if (left < kLength) return false;
  // Letters are lowered by setting bit 5 where the word has a letter; any
  // byte that this maps onto the word's byte is that letter in either case.
  // The word's bytes are built in registers (folded to constants): bytes
  // stored one by one and loaded as one word would stall the load.
  std::uint64_t want = 0;
  std::uint64_t lower = 0;
  for (std::size_t i = 0; i < kLength; ++i) {
    want |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    if (word[i] >= 'a' && word[i] <= 'z') lower |= std::uint64_t{0x20} << (8 * i);
  }
  std::uint64_t got = 0;
  if (left >= 8) {
    std::memcpy(&got, text, 8);
    got &= (std::uint64_t{1} << (8 * kLength)) - 1;
  } else {
    for (std::size_t i = 0; i < kLength; ++i)
      got |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return (got | lower) == want;
}

// True when [text, text + n) equals the ASCII word `word` ignoring case.
bool StartsWithWord(const char* text, const char* end, const char* word) {
  for (; *word != '\0'; ++word, ++text)
    if (text == end || AsciiLower(*text) != AsciiLower(*word)) return false;
  return true;
}

// True when [text, text + size) is valid UTF-8 without NUL characters.
bool IsCleanUtf8(const unsigned char* text, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text + i, 8);
      const bool high = (word & 0x8080808080808080ull) != 0;
      const bool zero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
      if (!high && !zero) {
        i += 8;
        continue;
      }
    }
    if (text[i] == 0) return false;
    std::uint32_t code;
    const std::size_t length = utf::DecodeUtf8(text + i, size - i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// True when [bytes, bytes + size) is valid UTF-8 (NUL characters included).
bool IsUtf8(const unsigned char* bytes, std::size_t size) {
  std::uint32_t code;
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = utf::DecodeUtf8(bytes + i, size - i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// UTF-16LE bytes (after the byte-order mark) to UTF-8; false for an odd
// size, an unpaired surrogate or a NUL.
bool Utf16ToUtf8(const unsigned char* bytes, std::size_t size, std::string& out) {
  if (size % 2 != 0) return false;
  out.reserve(size / 2 + size / 4);
  for (std::size_t i = 0; i < size; i += 2) {
    std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit == 0) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (size - i < 4) return false;
      const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    utf::AppendUtf8(out, unit);
  }
  return true;
}

// UTF-8 (possibly invalid: bytes of a REGEDIT4 hex value) to UTF-16LE bytes.
void Utf8ToUtf16Le(const unsigned char* text, std::size_t size, std::vector<unsigned char>& out) {
  out.reserve(out.size() + size * 2);
  std::size_t i = 0;
  while (i < size) utf::AppendUtf16Le(out, utf::NextUtf8(text, size, i));
}

bool IsTextType(std::uint32_t type) { return type == 1 || type == 2 || type == 7; }

// The root key named by [begin, end), written in any case; else null.
const RootName* RootNamed(const char* begin, const char* end) {
  const auto length = static_cast<std::size_t>(end - begin);
  // The four names differ in length but for two, which differ in their
  // seventh letter.
  const RootName* name = nullptr;
  if (length == 10) {
    name = &kRootNames[3];
  } else if (length == 18) {
    name = &kRootNames[2];
  } else if (length == 17) {
    name = AsciiLower(begin[6]) == 'l' ? &kRootNames[0] : &kRootNames[1];
  } else {
    return nullptr;
  }
  // Mostly written in capitals, as here: first compare the bytes (the first
  // 8, the last 8 and any between), then ignoring case.
  std::uint64_t head, tail, wantedHead, wantedTail;
  std::memcpy(&head, begin, 8);
  std::memcpy(&tail, end - 8, 8);
  std::memcpy(&wantedHead, name->text, 8);
  std::memcpy(&wantedTail, name->text + length - 8, 8);
  const bool same = head == wantedHead && tail == wantedTail &&
                    (length <= 16 || std::memcmp(begin + 8, name->text + 8, 2) == 0);
  if (same || StartsWithWord(begin, end, name->text)) return name;
  return nullptr;
}

// The grammar. It reads a line's items where they stand and expects the
// line's end after the last one, so that lines are not looked for twice; line
// breaks, quotes and backslashes are found through the text's marks
// (RegistryScan.h). A line ends at "\n", "\r\n", or at the end of the text
// (where one "\r" is also taken away); a "\r" anywhere else is a character.
class Parser {
 public:
  Parser(const char* begin, const char* end, unsigned allowedRoots, ParseSink& sink,
         TextMarks& marks, std::uint32_t ansiCodePage, bool ansi)
      : m_begin(begin),
        m_end(end),
        m_p(begin),
        m_allowedRoots(allowedRoots),
        m_sink(sink),
        m_marks(marks),
        m_ansiCodePage(ansiCodePage),
        m_ansi(ansi) {}

  // The values of the section whose key line holds `keyPath`, in a text that
  // a full parse accepted: value lines up to the next key line.
  bool RunSection(const char* keyPath) {
    m_version5 = !StartsWithWord(m_begin, m_end, kHeader4);
    m_p = AfterLine(keyPath);
    m_inSection = true;
    m_wanted = true;
    while (m_p != m_end) {
      SkipSpace();
      if (EndOfLine()) continue;
      if (*m_p == ';') {
        m_p = AfterLine(m_p);
        continue;
      }
      if (*m_p != '"' && *m_p != '@') return true;
      if (!ParseValue()) return false;
    }
    return true;
  }

  bool Run(ParseError* error) {
    const bool parsed = ParseAll();
    if (!parsed && error != nullptr) {
      error->line = 1 + static_cast<std::size_t>(std::count(m_begin, m_failedAt, '\n'));
      error->reason = m_reason;
    }
    return parsed;
  }

 private:
  // Fails at `at`, a place in the line at fault (not after its line break).
  bool Fail(const char* reason, const char* at) {
    m_reason = reason;
    m_failedAt = at;
    return false;
  }
  bool Fail(const char* reason) { return Fail(reason, m_p); }
  // Fails at `at`, and leaves the grammar's place there.
  bool FailAt(const char* reason, const char* at) {
    m_p = at;
    return Fail(reason, at);
  }

  std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - m_begin); }

  // The first line break at or after `p`, or the end of the text.
  const char* LineBreak(const char* p) { return m_marks.Next(TextMarks::kLineBreaks, p); }
  // The first quote, backslash or line break at or after `p`.
  const char* TextStop(const char* p) { return m_marks.Next(TextMarks::kTextStops, p); }
  // Where the line holding `p` ends, without its line break.
  const char* LineEnd(const char* p) {
    const char* newline = LineBreak(p);
    if (newline != p && newline[-1] == '\r') --newline;
    return newline;
  }
  // Where the line after the one holding `p` starts.
  const char* AfterLine(const char* p) {
    const char* newline = LineBreak(p);
    return newline != m_end ? newline + 1 : m_end;
  }

  // True when `p` is at the end of its line.
  bool AtEndOfLine(const char* p) const {
    if (p == m_end || *p == '\n') return true;
    return *p == '\r' && (p + 1 == m_end || p[1] == '\n');
  }
  // At the end of the line: steps over its line break and says true.
  bool EndOfLine() {
    const char* p = m_p;
    if (p == m_end) return true;
    if (*p == '\n') {
      m_p = p + 1;
      return true;
    }
    if (*p == '\r' && (p + 1 == m_end || p[1] == '\n')) {
      m_p = p + 1 == m_end ? m_end : p + 2;
      return true;
    }
    return false;
  }

  static const char* SkipSpaces(const char* p, const char* end) {
    // Mostly there is none: one compare tells most bytes from a space.
    while (p != end && static_cast<unsigned char>(*p) <= ' ' && IsSpace(*p)) ++p;
    return p;
  }
  // Where the next line starts when `p` is at the end of its line (the end
  // of the text when it is the last); else null.
  static const char* AfterLineEnd(const char* p, const char* end) {
    if (p == end) return end;
    if (*p == '\n') return p + 1;
    if (*p == '\r') {
      if (p + 1 == end) return end;
      if (p[1] == '\n') return p + 2;
    }
    return nullptr;
  }

  void SkipSpace() { m_p = SkipSpaces(m_p, m_end); }

  // Spaces, then the end of the line (stepped over): else fails with `reason`.
  bool RestOfLine(const char* reason) {
    const char* p = SkipSpaces(m_p, m_end);
    const char* next = AfterLineEnd(p, m_end);
    if (next == nullptr) return FailAt(reason, p);
    m_p = next;
    return true;
  }

  bool ParseAll() {
    if (m_p == m_end) return Fail("empty file");
    const char* headerEnd = LineEnd(m_p);
    while (headerEnd != m_p && IsSpace(headerEnd[-1])) --headerEnd;
    const auto headerLength = static_cast<std::size_t>(headerEnd - m_p);
    if (headerLength == sizeof kHeader5 - 1 && std::memcmp(m_p, kHeader5, headerLength) == 0) {
      m_version5 = true;
    } else if (headerLength == sizeof kHeader4 - 1 &&
               std::memcmp(m_p, kHeader4, headerLength) == 0) {
      m_version5 = false;
    } else {
      return Fail("not a registry export file");
    }
    m_p = AfterLine(m_p);
    // Lines by how often they come: values, keys, comments, empty lines.
    while (m_p != m_end) {
      // Mostly a line starts with its item: spaces are looked for after.
      char c = *m_p;
      if (IsSpace(c)) {
        SkipSpace();
        if (m_p == m_end) break;
        c = *m_p;
      }
      if (c == '"' || c == '@') {
        if (!m_inSection) return Fail("value before the first key");
        if (!ParseValue()) return false;
      } else if (c == '[') {
        if (!ParseKey()) return false;
      } else if (c == ';') {
        m_p = AfterLine(m_p);
      } else if (!EndOfLine()) {
        return Fail("neither a key nor a value");
      }
    }
    return true;
  }

  bool ParseKey() {
    const char* lineEnd = LineEnd(m_p);
    const char* close = lineEnd;
    while (close != m_p && IsSpace(close[-1])) --close;
    if (close - m_p < 2 || close[-1] != ']') return Fail("key line without ]");
    const char* begin = m_p + 1;
    const char* end = close - 1;
    // "[-KEY]" deletes the key and every key below it.
    const bool deletes = begin != end && *begin == '-';
    if (deletes) ++begin;
    if (begin == end) return Fail("empty key name");

    // The first backslash ends the root's name; no two may stand together.
    // The name holds no line break: its text stops are its backslashes and
    // its quotes (rare), read 64 at a time from its start (mostly all of
    // it at once).
    const char* separator = nullptr;
    bool emptyPart = false;
    std::uint64_t before = 0;  // the byte before the current word was one
    for (std::size_t at = Offset(begin), stop = Offset(end); at < stop;) {
      const std::size_t count = std::min<std::size_t>(64, stop - at);
      std::uint64_t marks = m_marks.Window(TextMarks::kTextStops, at - m_marks.base());
      if (count < 64) marks &= (std::uint64_t{1} << count) - 1;
      for (std::uint64_t rest = marks; rest != 0 && separator == nullptr; rest &= rest - 1) {
        const char* mark = m_begin + at + static_cast<std::size_t>(__builtin_ctzll(rest));
        if (*mark == '\\') separator = mark;
      }
      // Two stops side by side are an empty part when both are backslashes.
      for (std::uint64_t pairs = marks & (marks << 1 | before); pairs != 0; pairs &= pairs - 1) {
        const char* second = m_begin + at + static_cast<std::size_t>(__builtin_ctzll(pairs));
        emptyPart = emptyPart || (second[-1] == '\\' && *second == '\\');
      }
      before = (marks >> (count - 1)) & 1;
      at += count;
    }
    const char* rootEnd = separator != nullptr ? separator : end;
    const RootName* root = RootNamed(begin, rootEnd);
    if (root == nullptr) return Fail("unknown root key");
    if ((m_allowedRoots & RootBit(root->root)) == 0)
      return Fail("root key kept in the other folder");

    // Even the empty path of a root key points into its line.
    std::string_view path(rootEnd, 0);
    if (separator != nullptr) {
      path = std::string_view(separator + 1, static_cast<std::size_t>(end - separator - 1));
      if (path.empty() || path.back() == '\\' || emptyPart) return Fail("empty part in a key name");
    }
    m_inSection = true;
    if (deletes) {
      if (path.empty()) return Fail("a root key cannot be deleted");
      // Value lines below it belong to no key: checked, not reported.
      m_sink.OnDeleteKey(root->root, path);
      m_wanted = false;
    } else {
      m_wanted = m_sink.OnKey(root->root, path);
    }
    m_p = AfterLineEnd(lineEnd, m_end);  // the line break is known: no search
    return true;
  }

  // A quoted text at m_p; its unescaped characters go to `out` when `keep`.
  template <bool keep>
  bool ParseQuoted(std::string& out) {
    const char* p = m_p + 1;  // after the opening quote
    while (true) {
      const char* stop = TextStop(p);
      if (stop != m_end && *stop == '"') {
        if (keep) out.append(p, static_cast<std::size_t>(stop - p));
        m_p = stop + 1;
        return true;
      }
      if (stop != m_end && *stop == '\\') {
        if (keep) out.append(p, static_cast<std::size_t>(stop - p));
        if (AtEndOfLine(stop + 1) || (stop[1] != '\\' && stop[1] != '"'))
          return FailAt("unknown escape in a text", stop);
        if (keep) out += stop[1];
        p = stop + 2;
        continue;
      }
      // The line ends first; a "\r" right before its break is not part of it.
      const char* end = (stop != m_end && stop != p && stop[-1] == '\r') ? stop - 1 : stop;
      return FailAt("text without its closing quote", end);
    }
  }

  // How a hex line at `p` stands when it holds nothing but groups.
  enum class HexLine {
    kEnds,    // "XX,...,XX": `p` is set to the next line
    kGoesOn,  // "XX,...,XX,\\": `p` is set to the next line's first item
    kOther,   // any other line, left to the steps of ParseHexSteps
  };
  // The groups' run checked at once, then the line's end after it.
  HexLine QuickHexLine(const char*& p) const {
    const char* const end = m_end;
    const std::size_t run = HexGroupRun(p, end, end);
    const char* const after = p + run;
    const std::size_t phase = run % 3;
    if (phase == 2) {
      if (const char* next = AfterLineEnd(after, end)) {
        p = next;
        return HexLine::kEnds;
      }
    } else if (phase == 0 && run != 0 && after != end && *after == '\\') {
      const char* next = AfterLineEnd(after + 1, end);
      if (next != nullptr && next != end) {
        p = SkipSpaces(next, end);
        return HexLine::kGoesOn;
      }
    }
    return HexLine::kOther;
  }

  // Where the values are not kept, a list of one line of groups (the most
  // common) is read here without the steps' call.
  template <bool keep>
  bool ParseHexList() {
    if (!keep) {
      const char* p = m_p;
      const HexLine line = QuickHexLine(p);
      if (line == HexLine::kEnds) {
        m_p = p;
        return true;
      }
      if (line == HexLine::kGoesOn) return ParseHexSteps<keep>(p, false, true);
    }
    return ParseHexSteps<keep>(m_p, true, false);
  }

  // The hex list from `p` on, `start` at its start, `afterComma` when a
  // comma came last.
  template <bool keep>
  bool ParseHexSteps(const char* p, bool start, bool afterComma) {
    const char* const end = m_end;
    while (true) {
      if (!keep) {
        // Mostly a line holds nothing but groups, checked whole. Any other
        // line takes the steps below from the same place, which find what
        // the quick check did not.
        const HexLine line = QuickHexLine(p);
        if (line == HexLine::kEnds) {
          m_p = p;
          return true;
        }
        if (line == HexLine::kGoesOn) {
          start = false;
          afterComma = true;
          continue;
        }
      }
      // The common run of "XX," bytes.
      const char* const run = p;
      p += HexPairRun(p, end, end);
      if (p != run) {
        if (keep)
          for (const char* q = run; q != p; q += 3)
            m_data.push_back(static_cast<unsigned char>(HexValue(q[0]) * 16 + HexValue(q[1])));
        start = false;
        afterComma = true;
      }
      p = SkipSpaces(p, end);
      if (const char* next = AfterLineEnd(p, end)) {
        if (afterComma) return FailAt("hex list ends with a comma", p);
        m_p = next;
        return true;
      }
      if (*p == '\\') {
        const char* backslash = p;
        p = SkipSpaces(p + 1, end);
        const char* next = AfterLineEnd(p, end);
        if (next == nullptr) return FailAt("backslash inside a hex list", p);
        if (!start && !afterComma) return FailAt("line continued without a comma", p);
        if (next == end) return FailAt("line continued at the end of the file", backslash);
        p = SkipSpaces(next, end);
        continue;
      }
      const int high = HexValue(*p);
      if (high < 0) return FailAt("not a hex byte", p);
      ++p;
      int byte = high;
      if (p != end) {
        const int low = HexValue(*p);
        if (low >= 0) {
          byte = high * 16 + low;
          ++p;
        }
      }
      if (keep) m_data.push_back(static_cast<unsigned char>(byte));
      start = false;
      afterComma = false;
      p = SkipSpaces(p, end);
      if (const char* next = AfterLineEnd(p, end)) {
        m_p = next;
        return true;
      }
      if (*p != ',') return FailAt("hex bytes not separated by a comma", p);
      ++p;
      afterComma = true;
    }
  }

  // One to eight hex digits at m_p; their value only when `keep`.
  template <bool keep = true>
  bool ParseHexNumber(std::uint32_t& value) {
    const std::size_t digits = HexDigitRun(m_p, m_end, m_end);
    if (digits == 0) return Fail("hex digits missing");
    if (digits > 8) return Fail("more than eight hex digits", m_p + 8);
    std::uint32_t number = 0;
    if (keep)
      for (std::size_t i = 0; i < digits; ++i)
        number = number * 16 + static_cast<std::uint32_t>(HexValue(m_p[i]));
    m_p += digits;
    value = number;
    return true;
  }

  bool ParseValue() { return m_wanted ? ParseValue<true>() : ParseValue<false>(); }

  template <bool keep>
  bool ParseValue() {
    if (keep) {
      m_name.clear();
      m_data.clear();
    }
    if (*m_p == '@') {
      ++m_p;
    } else if (!ParseQuoted<keep>(m_name)) {
      return false;
    }
    const char* const end = m_end;
    // Mostly the = follows the name at once; spaces are looked for after.
    const char* p = m_p;
    if (p == end || *p != '=') {
      p = SkipSpaces(p, end);
      if (p == end || *p != '=') return FailAt("value name without =", p);
    }
    p = SkipSpaces(p + 1, end);
    if (p == end) return FailAt("value without data", p);
    m_p = p;

    std::uint32_t type;
    switch (*p) {
      case '"':
        type = 1;
        if (!ParseQuoted<keep>(m_text)) return false;
        if (!RestOfLine("text after the closing quote")) return false;
        if (keep) {
          Utf8ToUtf16Le(reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size(),
                        m_data);
          m_data.push_back(0);
          m_data.push_back(0);
          m_text.clear();
        }
        break;
      case 'd':
      case 'D': {
        if (!StartsWithLower(p, end, "dword:")) return Fail("unknown kind of value data");
        type = 4;
        m_p = p + 6;
        std::uint32_t value;
        if (!ParseHexNumber<keep>(value)) return false;
        if (!RestOfLine("text after a dword")) return false;
        if (keep) {
          for (int shift = 0; shift < 32; shift += 8)
            m_data.push_back(static_cast<unsigned char>(value >> shift));
        }
        break;
      }
      case 'h':
      case 'H':
        if (StartsWithLower(p, end, "hex:")) {
          type = 3;
          m_p = p + 4;
          if (!ParseHexList<keep>()) return false;
        } else if (StartsWithLower(p, end, "hex(")) {
          m_p = p + 4;
          if (!ParseHexNumber(type)) return false;
          if (m_end - m_p < 2 || m_p[0] != ')' || m_p[1] != ':')
            return Fail("hex(type) without ):");
          m_p += 2;
          if (!ParseHexList<keep>()) return false;
          if (keep && !m_version5 && IsTextType(type)) {
            // REGEDIT4 keeps these texts as narrow bytes, read as the file's
            // text is: UTF-8, or in the ANSI code page when the file is in it
            // or the bytes are not UTF-8. The store holds UTF-16LE.
            std::vector<unsigned char> narrow;
            narrow.swap(m_data);
            if (!m_ansi && IsUtf8(narrow.data(), narrow.size())) {
              Utf8ToUtf16Le(narrow.data(), narrow.size(), m_data);
            } else {
              std::string text;
              if (!AnsiToUtf8(m_ansiCodePage, narrow.data(), narrow.size(), text)) {
                text.clear();
                AnsiToUtf8(kDefaultAnsiCodePage, narrow.data(), narrow.size(), text);
              }
              Utf8ToUtf16Le(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                            m_data);
            }
          }
        } else {
          return Fail("unknown kind of value data");
        }
        break;
      case '-':
        // "name"=- deletes the value.
        m_p = p + 1;
        if (!RestOfLine("text after the - that deletes a value")) return false;
        if (keep) m_sink.OnDeleteValue(m_name);
        return true;
      default:
        // The line's end is no kind of data either, told apart here, off
        // the common path.
        if (AfterLineEnd(p, end) != nullptr) return Fail("value without data");
        return Fail("unknown kind of value data");
    }
    if (keep) m_sink.OnValue(m_name, type, m_data);
    return true;
  }

  const char* const m_begin;
  const char* const m_end;
  const char* m_p;
  const char* m_failedAt = nullptr;
  const char* m_reason = nullptr;
  unsigned m_allowedRoots;
  ParseSink& m_sink;
  TextMarks& m_marks;
  std::uint32_t m_ansiCodePage;
  bool m_ansi;  // the file was read in the ANSI code page
  bool m_version5 = true;
  bool m_inSection = false;
  bool m_wanted = false;
  std::string m_name;
  std::string m_text;
  std::vector<unsigned char> m_data;
};

}  // namespace

ParseSink::~ParseSink() = default;
void ParseSink::OnDeleteKey(RootId, std::string_view) {}
void ParseSink::OnDeleteValue(std::string_view) {}

namespace {

// The file's text without byte-order mark: [begin, begin + length), in
// `storage` when it had to be transcoded (`unicode` is then set: UTF-16LE
// transcoded is valid UTF-8), else in place (8-bit text, not yet checked;
// `bom` tells a UTF-8 byte-order mark).
const char* DecodeFile(const unsigned char* bytes, std::size_t size, std::string& storage,
                       const char*& begin, std::size_t& length, bool& unicode, bool& bom) {
  if (size > kMaxFileSize) return "file larger than 16 MiB";
  unicode = false;
  bom = false;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    if (!Utf16ToUtf8(bytes + 2, size - 2, storage)) return "invalid UTF-16LE text";
    begin = storage.data();
    length = storage.size();
    unicode = true;
    return nullptr;
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    return "UTF-16 big-endian files are not read";
  const unsigned char* text = bytes;
  length = size;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    text += 3;
    length -= 3;
    bom = true;
  }
  begin = reinterpret_cast<const char*>(text);
  return nullptr;
}

// Decodes the file and parses its text; `text`, when given, is set to that
// text once the decoding has succeeded. With `copy` the text is kept in
// `storage` even when the file's bytes held it. An 8-bit file that is not
// UTF-8 (and has no UTF-8 byte-order mark) is read in the ANSI code page
// `ansiCodePage`, or with 0 not read at all (`*ansi` then tells why).
bool ParseDecoded(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                  ParseSink& sink, ParseError* error, bool copy, std::string& storage,
                  std::string_view* text, std::uint32_t ansiCodePage, bool* ansi) {
  const char* begin = nullptr;
  std::size_t length = 0;
  bool unicode = false;
  bool bom = false;
  bool readAsAnsi = false;
  const char* reason = DecodeFile(bytes, size, storage, begin, length, unicode, bom);
  TextMarks marks(begin, length);
  // The pre-pass tells plain ASCII; any other 8-bit text is checked whole.
  if (reason == nullptr && !marks.ScanAll() && !unicode &&
      !IsCleanUtf8(reinterpret_cast<const unsigned char*>(begin), length)) {
    if (bom || std::memchr(begin, 0, length) != nullptr) {
      reason = "invalid UTF-8 text or a NUL character";
    } else if (ansiCodePage == 0) {
      readAsAnsi = true;
      reason = "not UTF-8: read in the ANSI code page";
    } else {
      std::string decoded;
      if (!AnsiToUtf8(ansiCodePage, reinterpret_cast<const unsigned char*>(begin), length,
                      decoded)) {
        decoded.clear();
        AnsiToUtf8(kDefaultAnsiCodePage, reinterpret_cast<const unsigned char*>(begin), length,
                   decoded);
      }
      storage.swap(decoded);
      begin = storage.data();
      length = storage.size();
      readAsAnsi = true;
      marks = TextMarks(begin, length);
      marks.ScanAll();
    }
  }
  if (ansi != nullptr) *ansi = readAsAnsi;
  if (reason != nullptr) {
    if (error != nullptr) {
      error->line = 1;
      error->reason = reason;
    }
    return false;
  }
  if (copy && begin != storage.data()) {
    storage.assign(begin, length);
    begin = storage.data();
    marks = TextMarks(begin, length);
    marks.ScanAll();
  }
  if (text != nullptr) *text = std::string_view(begin, length);
  Parser parser(begin, begin + length, allowedRoots, sink, marks,
                ansiCodePage != 0 ? ansiCodePage : kDefaultAnsiCodePage, readAsAnsi);
  return parser.Run(error);
}

}  // namespace

bool ParseRegistryFile(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                       ParseSink& sink, ParseError* error, std::uint32_t ansiCodePage) {
  std::string transcoded;
  return ParseDecoded(bytes, size, allowedRoots, sink, error, false, transcoded, nullptr,
                      ansiCodePage, nullptr);
}

bool ParseRegistryFileKeepingText(const unsigned char* bytes, std::size_t size,
                                  unsigned allowedRoots, ParseSink& sink, ParseError* error,
                                  std::string& text, std::uint32_t ansiCodePage, bool* ansi) {
  text.clear();
  return ParseDecoded(bytes, size, allowedRoots, sink, error, true, text, nullptr, ansiCodePage,
                      ansi);
}

bool ParseRegistryFileInPlace(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                              ParseSink& sink, ParseError* error, std::string& transcoded,
                              std::string_view& text, std::uint32_t ansiCodePage, bool* ansi) {
  transcoded.clear();
  text = std::string_view();
  return ParseDecoded(bytes, size, allowedRoots, sink, error, false, transcoded, &text,
                      ansiCodePage, ansi);
}

bool ParseRegistrySection(std::string_view text, std::size_t keyPathOffset, ParseSink& sink,
                          std::uint32_t ansiCodePage, bool ansi) {
  if (keyPathOffset > text.size()) return false;
  TextMarks marks(text.data(), text.size(), keyPathOffset);
  Parser parser(text.data(), text.data() + text.size(), ~0u, sink, marks, ansiCodePage, ansi);
  return parser.RunSection(text.data() + keyPathOffset);
}

}  // namespace tl::kestrel::platform::store
