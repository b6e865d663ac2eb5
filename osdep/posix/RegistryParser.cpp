// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the parser of the registry store's
// export files (see RegistryStore.h for the syntax).
//
// Speed: one pass over the text, a line at a time. Line breaks are found with
// memchr, everything else by plain loops over the line; a 10,000-line file
// takes a fraction of a millisecond (bench/osdep/RegKeyBench.cpp).
#include <algorithm>
#include <cstring>
#include <string>

#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform::store {
namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Hex digit values by character; -1 for every other character.
struct HexTable {
  signed char value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
      value[c] = value[c + 32] = static_cast<signed char>(c - 'A' + 10);
  }
};
constexpr HexTable kHex;

int HexValue(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

// The root key named by `name`, written in any case, into `root`; false for none.
bool RootNamed(std::string_view name, RootId& root) {
  for (unsigned id = 0; id < 4; ++id)
    if (name.size() == kRootNames[id].size() && StartsWithAsciiWord(name, kRootNames[id])) {
      root = static_cast<RootId>(id);
      return true;
    }
  return false;
}

// The grammar. A line ends at "\n", "\r\n", or at the end of the text (where
// one "\r" is also taken away); a "\r" anywhere else is a character. Faults
// are noted at a place in their line, whose number is counted only then.
class Parser {
 public:
  Parser(std::string_view text, bool ansi, std::uint32_t ansiCodePage, unsigned allowedRoots,
         ParseSink& sink)
      : m_begin(text.data()),
        m_end(text.data() + text.size()),
        m_allowedRoots(allowedRoots),
        m_sink(sink),
        m_ansiCodePage(ansiCodePage != 0 ? ansiCodePage : kDefaultAnsiCodePage),
        m_ansi(ansi) {}

  bool Run(ParseError* error) {
    const bool parsed = ParseAll();
    if (!parsed && error != nullptr) {
      error->line = 1 + static_cast<std::size_t>(std::count(m_begin, m_failedAt, '\n'));
      error->reason = m_reason;
    }
    return parsed;
  }

 private:
  bool Fail(const char* reason, const char* at) {
    m_reason = reason;
    m_failedAt = at;
    return false;
  }

  // Starts the line at `p`: m_break is its line break (or the text's end).
  void StartLine(const char* p) {
    m_p = p;
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(m_end - p));
    m_break = found != nullptr ? static_cast<const char*>(found) : m_end;
  }
  // Where the line's text ends, without a "\r" right before its break.
  const char* LineEnd() const {
    return (m_break != m_p && m_break[-1] == '\r') ? m_break - 1 : m_break;
  }
  // True when `p` stands at the end of its line, whose break is `e`.
  static bool AtEnd(const char* p, const char* e) { return p == e || (*p == '\r' && p + 1 == e); }
  static const char* SkipSpaces(const char* p, const char* end) {
    while (p != end && IsSpace(*p)) ++p;
    return p;
  }
  // Spaces, then the end of the line: else fails with `reason`.
  bool RestOfLine(const char* p, const char* reason) {
    p = SkipSpaces(p, m_break);
    return AtEnd(p, m_break) || Fail(reason, p);
  }

  bool ParseAll() {
    if (m_begin == m_end) return Fail("empty file", m_begin);
    StartLine(m_begin);
    const char* headerEnd = LineEnd();
    while (headerEnd != m_p && IsSpace(headerEnd[-1])) --headerEnd;
    const std::string_view header(m_p, static_cast<std::size_t>(headerEnd - m_p));
    if (header != kHeader5 && header != kHeader4) return Fail("not a registry export file", m_p);
    m_version5 = header == kHeader5;
    while (m_break != m_end) {
      StartLine(m_break + 1);
      const char* p = SkipSpaces(m_p, m_break);
      if (AtEnd(p, m_break) || *p == ';') continue;
      if (*p == '[') {
        if (!ParseKey(p)) return false;
      } else if (*p == '"' || *p == '@') {
        if (!m_inSection) return Fail("value before the first key", p);
        if (!ParseValue(p)) return false;
      } else {
        return Fail("neither a key nor a value", p);
      }
    }
    return true;
  }

  bool ParseKey(const char* open) {
    const char* close = LineEnd();
    while (close != open && IsSpace(close[-1])) --close;
    if (close - open < 2 || close[-1] != ']') return Fail("key line without ]", open);
    std::string_view name(open + 1, static_cast<std::size_t>(close - open - 2));
    // "[-KEY]" deletes the key and every key below it.
    const bool deletes = !name.empty() && name[0] == '-';
    if (deletes) name.remove_prefix(1);
    if (name.empty()) return Fail("empty key name", open);
    // The first backslash ends the root's name; no two may stand together.
    const std::size_t separator = name.find('\\');
    RootId root;
    if (!RootNamed(name.substr(0, separator), root)) return Fail("unknown root key", open);
    if ((m_allowedRoots & RootBit(root)) == 0)
      return Fail("root key kept in the other folder", open);
    // Even the empty path of a root key points into its line.
    std::string_view path(name.data() + name.size(), 0);
    if (separator != std::string_view::npos) {
      path = name.substr(separator + 1);
      if (path.empty() || path.back() == '\\' || name.find("\\\\") != std::string_view::npos)
        return Fail("empty part in a key name", open);
    }
    m_inSection = true;
    if (deletes) {
      if (path.empty()) return Fail("a root key cannot be deleted", open);
      // Value lines below it belong to no key: checked, not reported.
      m_sink.OnDeleteKey(root, path);
      m_wanted = false;
    } else {
      m_wanted = m_sink.OnKey(root, path);
    }
    return true;
  }

  // A quoted text whose opening quote is at `p`; its unescaped characters go
  // to `out`, and `p` moves past the closing quote.
  bool ParseQuoted(const char*& p, std::string& out) {
    out.clear();
    const char* run = p + 1;  // the characters not yet taken
    for (const char* at = run; at != m_break; ++at) {
      if (*at == '"') {
        out.append(run, static_cast<std::size_t>(at - run));
        p = at + 1;
        return true;
      }
      if (*at == '\\') {
        if (AtEnd(at + 1, m_break) || (at[1] != '\\' && at[1] != '"'))
          return Fail("unknown escape in a text", at);
        out.append(run, static_cast<std::size_t>(at - run));
        run = ++at;
      }
    }
    return Fail("text without its closing quote", LineEnd());
  }

  // One to eight hex digits at `p`, which moves past them.
  bool ParseHexNumber(const char*& p, std::uint32_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (p + digits != m_break && HexValue(p[digits]) >= 0) {
      if (++digits > 8) return Fail("more than eight hex digits", p + 8);
      value = value * 16 + static_cast<std::uint32_t>(HexValue(p[digits - 1]));
    }
    if (digits == 0) return Fail("hex digits missing", p);
    p += digits;
    return true;
  }

  // A list of hex bytes from `p`, continued on the next line after a
  // trailing backslash; the bytes go to m_data (the line's break in a local,
  // since a byte stored there may alias any member, which is then loaded again).
  bool ParseHexList(const char* p) {
    bool afterComma = false;
    const char* end = m_break;
    while (true) {
      p = SkipSpaces(p, end);
      if (AtEnd(p, end)) return !afterComma || Fail("hex list ends with a comma", p);
      if (*p == '\\') {
        const char* backslash = p;
        p = SkipSpaces(p + 1, m_break);
        if (!AtEnd(p, m_break)) return Fail("backslash inside a hex list", p);
        if (m_break == m_end || m_break + 1 == m_end)
          return Fail("line continued at the end of the file", backslash);
        StartLine(m_break + 1);
        p = m_p;
        end = m_break;
        continue;
      }
      const int high = HexValue(*p);
      if (high < 0) return Fail("not a hex byte", p);
      int byte = high;
      if (++p != end && HexValue(*p) >= 0) byte = high * 16 + HexValue(*p++);
      m_data.push_back(static_cast<unsigned char>(byte));
      p = SkipSpaces(p, end);
      if (p == end || *p != ',')
        return AtEnd(p, end) || Fail("hex bytes not separated by a comma", p);
      ++p;
      afterComma = true;
    }
  }

  // REGEDIT4 keeps the texts of hex values as narrow bytes, read as the
  // file's text is: UTF-8, or in the ANSI code page when the file is in it or
  // the bytes are not UTF-8. The store holds UTF-16LE.
  void NarrowToUtf16() {
    std::vector<unsigned char> narrow;
    narrow.swap(m_data);
    if (!m_ansi && utf::IsUtf8(narrow.data(), narrow.size())) {
      utf::Utf8ToUtf16Le(narrow.data(), narrow.size(), m_data);
      return;
    }
    std::string text;
    if (!AnsiToUtf8(m_ansiCodePage, narrow.data(), narrow.size(), text)) {
      text.clear();
      AnsiToUtf8(kDefaultAnsiCodePage, narrow.data(), narrow.size(), text);
    }
    utf::Utf8ToUtf16Le(reinterpret_cast<const unsigned char*>(text.data()), text.size(), m_data);
  }

  bool ParseValue(const char* p) {
    m_name.clear();
    m_data.clear();
    if (*p == '@') {
      ++p;
    } else if (!ParseQuoted(p, m_name)) {
      return false;
    }
    p = SkipSpaces(p, m_break);
    if (p == m_break || *p != '=') return Fail("value name without =", p);
    p = SkipSpaces(p + 1, m_break);
    if (p == m_end) return Fail("value without data", p);
    const std::string_view rest(p, static_cast<std::size_t>(m_break - p));
    std::uint32_t type;
    if (*p == '"') {
      type = 1;
      if (!ParseQuoted(p, m_text) || !RestOfLine(p, "text after the closing quote")) return false;
      utf::Utf8ToUtf16Le(reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size(),
                         m_data);
      m_data.insert(m_data.end(), 2, 0);
    } else if (StartsWithAsciiWord(rest, "dword:")) {
      type = 4;
      p += 6;
      std::uint32_t value;
      if (!ParseHexNumber(p, value) || !RestOfLine(p, "text after a dword")) return false;
      for (int shift = 0; shift < 32; shift += 8)
        m_data.push_back(static_cast<unsigned char>(value >> shift));
    } else if (StartsWithAsciiWord(rest, "hex:")) {
      type = 3;
      if (!ParseHexList(p + 4)) return false;
    } else if (StartsWithAsciiWord(rest, "hex(")) {
      p += 4;
      if (!ParseHexNumber(p, type)) return false;
      if (m_break - p < 2 || p[0] != ')' || p[1] != ':') return Fail("hex(type) without ):", p);
      if (!ParseHexList(p + 2)) return false;
      if (!m_version5 && (type == 1 || type == 2 || type == 7)) NarrowToUtf16();
    } else if (*p == '-') {
      // "name"=- deletes the value.
      if (!RestOfLine(p + 1, "text after the - that deletes a value")) return false;
      if (m_wanted) m_sink.OnDeleteValue(m_name);
      return true;
    } else {
      return Fail(AtEnd(p, m_break) ? "value without data" : "unknown kind of value data", p);
    }
    if (m_wanted) m_sink.OnValue(m_name, type, m_data);
    return true;
  }

  const char* const m_begin;
  const char* const m_end;
  const char* m_p = nullptr;      // the current line's start
  const char* m_break = nullptr;  // its line break, or the text's end
  const char* m_failedAt = nullptr;
  const char* m_reason = nullptr;
  unsigned m_allowedRoots;
  ParseSink& m_sink;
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

bool ParseRegistryText(std::string_view text, bool ansi, std::uint32_t ansiCodePage,
                       unsigned allowedRoots, ParseSink& sink, ParseError* error) {
  return Parser(text, ansi, ansiCodePage, allowedRoots, sink).Run(error);
}

bool ParseRegistryFile(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                       ParseSink& sink, ParseError* error, std::uint32_t ansiCodePage) {
  std::string storage;
  std::string_view text;
  bool ansi = false;
  if (const char* reason = DecodeStoreFile(bytes, size, ansiCodePage, storage, text, ansi)) {
    if (error != nullptr) *error = ParseError{1, reason};
    return false;
  }
  return ParseRegistryText(text, ansi, ansiCodePage, allowedRoots, sink, error);
}

}  // namespace tl::kestrel::platform::store
