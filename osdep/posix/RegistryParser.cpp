// Linux and other POSIX systems only: the parser of the registry store's
// export files (see RegistryStore.h for the syntax).
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Tests of the 16 bytes at `p`, of which fewer may be left before `end`
// (the rest then reads as NUL, which none of them picks): bit i of the result
// stands for p[i].
#if defined(__SSE2__) && !defined(KESTREL_PORTABLE_CHUNKS)
__m128i LoadChunk(const char* p, const char* end) {
  if (end - p >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  alignas(16) char tail[16] = {};
  std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}
unsigned Equal(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
// Quotes, backslashes and line breaks.
unsigned TextStops(const char* p, const char* end) {
  const __m128i bytes = LoadChunk(p, end);
  return Equal(bytes, '"') | Equal(bytes, '\\') | Equal(bytes, '\n');
}
unsigned LineBreaks(const char* p, const char* end) { return Equal(LoadChunk(p, end), '\n'); }
unsigned Backslashes(const char* p, const char* end) { return Equal(LoadChunk(p, end), '\\'); }
unsigned HexDigitsIn(__m128i bytes) {
  const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)));
}
// Hex digits.
unsigned HexDigits(const char* p, const char* end) { return HexDigitsIn(LoadChunk(p, end)); }
// Hex digits where a hex pair stands in "XX,XX,XX,XX,XX," and commas where
// its commas stand.
unsigned PairsInPlace(const char* p, const char* end) {
  constexpr unsigned kCommas = 0x4924;  // bytes 2, 5, 8, 11 and 14
  const __m128i bytes = LoadChunk(p, end);
  return (HexDigitsIn(bytes) & ~kCommas) | (Equal(bytes, ',') & kCommas);
}
#else
template <typename Test>
unsigned BytesWhere(const char* p, const char* end, Test test) {
  unsigned bits = 0;
  for (unsigned i = 0; i < 16 && i < static_cast<std::size_t>(end - p); ++i)
    if (test(p[i])) bits |= 1u << i;
  return bits;
}
unsigned TextStops(const char* p, const char* end) {
  return BytesWhere(p, end, [](char c) { return c == '"' || c == '\\' || c == '\n'; });
}
unsigned LineBreaks(const char* p, const char* end) {
  return BytesWhere(p, end, [](char c) { return c == '\n'; });
}
unsigned Backslashes(const char* p, const char* end) {
  return BytesWhere(p, end, [](char c) { return c == '\\'; });
}
unsigned HexDigits(const char* p, const char* end) {
  return BytesWhere(p, end, [](char c) { return HexValue(c) >= 0; });
}
unsigned PairsInPlace(const char* p, const char* end) {
  constexpr unsigned kCommas = 0x4924;  // bytes 2, 5, 8, 11 and 14
  return (HexDigits(p, end) & ~kCommas) |
         (BytesWhere(p, end, [](char c) { return c == ','; }) & kCommas);
}
#endif

int LowestBit(unsigned bits) { return __builtin_ctz(bits); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when [text, text + n) equals the ASCII word `word` ignoring case.
bool StartsWithWord(const char* text, const char* end, const char* word) {
  for (; *word != '\0'; ++word, ++text)
    if (text == end || AsciiLower(*text) != AsciiLower(*word)) return false;
  return true;
}

// The length of the longest run at the start of [text, text + size) that
// holds only ASCII characters other than NUL, give or take the last 63 bytes.
std::size_t PlainAsciiRun(const unsigned char* text, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (size - i >= 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 48));
    // The high bit of a byte, or a byte that is 0 (the minimum of the four).
    const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    const __m128i low = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    if (_mm_movemask_epi8(_mm_or_si128(high, _mm_cmpeq_epi8(low, zero))) != 0) break;
    i += 64;
  }
#endif
  return i;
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
        i += PlainAsciiRun(text + i, size - i);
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

class Parser {
 public:
  Parser(const char* begin, const char* end, unsigned allowedRoots, ParseSink& sink)
      : m_next(begin), m_end(end), m_allowedRoots(allowedRoots), m_sink(sink) {}

  // The values of the section whose key line holds `keyPath`, in a text that
  // a full parse accepted: value lines up to the next key line.
  bool RunSection(const char* keyPath) {
    m_version5 = !StartsWithWord(m_next, m_end, kHeader4);
    const char* newline = static_cast<const char*>(
        std::memchr(keyPath, '\n', static_cast<std::size_t>(m_end - keyPath)));
    m_next = newline != nullptr ? newline + 1 : m_end;
    m_inSection = true;
    m_wanted = true;
    while (NextLine()) {
      SkipSpace();
      if (m_p == m_lineEnd || *m_p == ';') continue;
      if (*m_p != '"' && *m_p != '@') return true;
      if (!ParseValue()) return false;
    }
    return true;
  }

  bool Run(ParseError* error) {
    const bool parsed = ParseAll();
    if (!parsed && error != nullptr) {
      error->line = m_lineNumber != 0 ? m_lineNumber : 1;
      error->reason = m_reason;
    }
    return parsed;
  }

 private:
  bool Fail(const char* reason) {
    m_reason = reason;
    return false;
  }

  // Moves to the next line: [m_p, m_lineEnd) without its line break.
  bool NextLine() {
    if (m_next == m_end) return false;
    const char* newline = static_cast<const char*>(
        std::memchr(m_next, '\n', static_cast<std::size_t>(m_end - m_next)));
    const char* end = newline != nullptr ? newline : m_end;
    m_p = m_next;
    m_next = newline != nullptr ? newline + 1 : m_end;
    if (end != m_p && end[-1] == '\r') --end;
    m_lineEnd = end;
    ++m_lineNumber;
    return true;
  }

  void SkipSpace() {
    while (m_p != m_lineEnd && IsSpace(*m_p)) ++m_p;
  }

  bool RestIsSpace() {
    SkipSpace();
    return m_p == m_lineEnd;
  }

  bool ParseAll() {
    if (!NextLine()) return Fail("empty file");
    const char* headerEnd = m_lineEnd;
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

    while (true) {
      // Lines of which the sink wants nothing are only checked: their common
      // shapes take a shorter way; anything else goes the long way.
      if (!m_wanted && !SkipCommonLines()) return false;
      if (!NextLine()) break;
      SkipSpace();
      if (m_p == m_lineEnd || *m_p == ';') continue;
      if (*m_p == '[') {
        if (!ParseKey()) return false;
      } else if (*m_p == '"' || *m_p == '@') {
        if (!m_inSection) return Fail("value before the first key");
        if (!ParseValue()) return false;
      } else {
        return Fail("neither a key nor a value");
      }
    }
    return true;
  }

  // Checks lines from m_next the short way for as long as they have one of
  // the common shapes: a blank line, a comment, a key line (reported to the
  // sink), or in a section a value line `"name"=` (no spaces around "=")
  // followed by a text, dword: in lower case, or a hex list of pairs
  // separated by commas (continued lines included). Stops at m_next before
  // any other line, which the long way then reads (and judges), at the end
  // of the text, or after a key line whose values the sink wants. False for
  // a malformed key line.
  bool SkipCommonLines() {
    const char* const end = m_end;
    const char* p = m_next;
    std::size_t lineNumber = m_lineNumber;
    while (p != end) {
      const char c = *p;
      if (c == '\n' || (c == '\r' && end - p >= 2 && p[1] == '\n')) {
        ++lineNumber;
        p += c == '\n' ? 1 : 2;
      } else if (c == ';') {
        ++lineNumber;
        p = NextLineStart(p);
      } else if (c == '[') {
        m_lineNumber = lineNumber;
        TakeLine(p);
        if (!ParseKey()) return false;
        p = m_next;
        lineNumber = m_lineNumber;
        if (m_wanted) return true;
      } else {
        const char* after = c == '"' && m_inSection ? CheckValueLine(p, lineNumber) : nullptr;
        if (after == nullptr) break;
        p = after;
      }
    }
    m_next = p;
    m_lineNumber = lineNumber;
    return true;
  }

  // Where the line after the one that holds `p` starts.
  const char* NextLineStart(const char* p) const {
    for (int chunk = 0; chunk < 4; ++chunk, p += 16) {
      const unsigned breaks = LineBreaks(p, m_end);
      if (breaks != 0) return p + LowestBit(breaks) + 1;
      if (m_end - p <= 16) return m_end;
    }
    const char* newline =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(m_end - p)));
    return newline != nullptr ? newline + 1 : m_end;
  }

  // Makes the line at `p` the current one, as NextLine does.
  void TakeLine(const char* p) {
    const char* next = NextLineStart(p);
    const char* end = next[-1] == '\n' ? next - 1 : next;
    if (end != p && end[-1] == '\r') --end;
    m_p = p;
    m_lineEnd = end;
    m_next = next;
    ++m_lineNumber;
  }

  // The quotes, backslashes and line breaks of a line, found 16 bytes at a
  // time: `stops` holds those of the 16 bytes at `base` not yet passed.
  struct StopScan {
    const char* base;
    unsigned stops;
  };

  // A value line at `p` of the common shape: where the next line starts,
  // counting its lines in `lineNumber`; else null, with nothing changed.
  const char* CheckValueLine(const char* p, std::size_t& lineNumber) const {
    const char* const end = m_end;
    StopScan scan{p, TextStops(p, end)};
    p = QuoteEnd(scan, p + 1);
    if (p == nullptr || end - p < 3 || p[1] != '=') return nullptr;
    p += 2;
    if (*p == '"') {
      p = QuoteEnd(scan, p + 1);
      if (p == nullptr) return nullptr;
      return CommonLineEnd(p + 1, 1, lineNumber);
    }
    if (end - p >= 7 && std::memcmp(p, "dword:", 6) == 0) {
      p += 6;
      const int digits = LowestBit(~HexDigits(p, end));
      if (digits == 0 || digits > 8) return nullptr;
      return CommonLineEnd(p + digits, 1, lineNumber);
    }
    if (end - p >= 4 && std::memcmp(p, "hex:", 4) == 0) return CommonHexList(p + 4, lineNumber);
    if (end - p >= 7 && std::memcmp(p, "hex(", 4) == 0 && HexValue(p[4]) >= 0 && p[5] == ')' &&
        p[6] == ':')
      return CommonHexList(p + 7, lineNumber);
    return nullptr;
  }

  // The closing quote of a text that starts at `p` (at or after the place of
  // `scan`) when no line break and no escape other than \\ and \" comes
  // before it; else null.
  const char* QuoteEnd(StopScan& scan, const char* p) const {
    const char* const end = m_end;
    const auto skip = static_cast<std::size_t>(p - scan.base);
    if (skip >= 16) {
      scan.base = p;
      scan.stops = TextStops(p, end);
    } else {
      scan.stops &= ~0u << skip;
    }
    while (true) {
      while (scan.stops != 0) {
        const char* stop = scan.base + LowestBit(scan.stops);
        scan.stops &= scan.stops - 1;
        if (*stop == '"') return stop;
        if (*stop == '\n' || end - stop < 2 || (stop[1] != '\\' && stop[1] != '"')) return nullptr;
        if (stop + 1 - scan.base >= 16) {
          // The escaped character begins the next 16 bytes.
          scan.base = stop + 2;
          scan.stops = TextStops(scan.base, end);
        } else {
          scan.stops &= ~(1u << (stop + 1 - scan.base));
        }
      }
      if (end - scan.base <= 16) return nullptr;
      scan.base += 16;
      scan.stops = TextStops(scan.base, end);
    }
  }

  // After the last item of a line: spaces, then the line break or the end
  // of the file. Counts `lines` lines and returns where the next one starts.
  const char* CommonLineEnd(const char* p, std::size_t lines, std::size_t& lineNumber) const {
    const char* const end = m_end;
    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
      lineNumber += lines;
      return p + 2;
    }
    while (p != end && IsSpace(*p)) ++p;
    if (p == end) {
      // The last line; "\r" right before the end would also be taken away,
      // but that is the long way's business.
    } else if (*p == '\n') {
      ++p;
    } else if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
      p += 2;
    } else {
      return nullptr;
    }
    lineNumber += lines;
    return p;
  }

  // A hex list at `p`: pairs of hex digits, each followed by a comma, then
  // a last pair at the end of the line, or a backslash after a comma that
  // continues the list on the next line (which may begin with spaces).
  const char* CommonHexList(const char* p, std::size_t& lineNumber) const {
    const char* const end = m_end;
    std::size_t lines = 1;
    const char* lineStart = p;
    while (true) {
      // Five pairs with their commas at a time, then where the run breaks.
      int run;
      while ((run = LowestBit(~PairsInPlace(p, end))) >= 15) p += 15;
      p += run;
      if (run % 3 == 2) return CommonLineEnd(p, lines, lineNumber);
      if (run % 3 == 1 || p == lineStart || p == end || *p != '\\') return nullptr;
      ++p;
      while (p != end && IsSpace(*p)) ++p;
      if (p != end && *p == '\n') {
        ++p;
      } else if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
        p += 2;
      } else {
        return nullptr;
      }
      if (p == end) return nullptr;
      ++lines;
      while (p != end && IsSpace(*p)) ++p;
      lineStart = p;
    }
  }

  bool ParseKey() {
    const char* close = m_lineEnd;
    while (close != m_p && IsSpace(close[-1])) --close;
    if (close - m_p < 2 || close[-1] != ']') return Fail("key line without ]");
    const char* begin = m_p + 1;
    const char* end = close - 1;
    if (begin == end) return Fail("empty key name");
    if (*begin == '-') return Fail("deleting a key is not supported");

    // The first backslash ends the root's name; no two may stand together.
    const char* separator = nullptr;
    bool emptyPart = false;
    unsigned before = 0;  // a backslash ended the last 16 bytes
    for (const char* p = begin; p < end; p += 16) {
      unsigned marks = Backslashes(p, m_end);
      if (end - p < 16) marks &= (1u << (end - p)) - 1;
      if (marks != 0 && separator == nullptr) separator = p + LowestBit(marks);
      emptyPart = emptyPart || (marks & (marks << 1 | before)) != 0;
      before = marks >> 15;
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
    m_wanted = m_sink.OnKey(root->root, path);
    return true;
  }

  // A quoted text at m_p; its unescaped characters go to `out` when `keep`.
  bool ParseQuoted(std::string& out, bool keep) {
    ++m_p;  // the opening quote
    while (true) {
      const char* run = m_p;
      const auto rest = static_cast<std::size_t>(m_lineEnd - m_p);
      const char* quote = static_cast<const char*>(std::memchr(m_p, '"', rest));
      const char* limit = quote != nullptr ? quote : m_lineEnd;
      const char* escape =
          static_cast<const char*>(std::memchr(m_p, '\\', static_cast<std::size_t>(limit - m_p)));
      m_p = escape != nullptr ? escape : limit;
      if (keep) out.append(run, static_cast<std::size_t>(m_p - run));
      if (m_p == m_lineEnd) return Fail("text without its closing quote");
      if (*m_p == '"') {
        ++m_p;
        return true;
      }
      if (m_lineEnd - m_p < 2 || (m_p[1] != '\\' && m_p[1] != '"'))
        return Fail("unknown escape in a text");
      if (keep) out += m_p[1];
      m_p += 2;
    }
  }

  bool ParseHexList(bool keep) {
    bool start = true;
    bool afterComma = false;
    while (true) {
      // The common run of "XX," bytes.
      while (m_lineEnd - m_p >= 3 && m_p[2] == ',' && HexValue(m_p[0]) >= 0 &&
             HexValue(m_p[1]) >= 0) {
        if (keep)
          m_data.push_back(static_cast<unsigned char>(HexValue(m_p[0]) * 16 + HexValue(m_p[1])));
        m_p += 3;
        start = false;
        afterComma = true;
      }
      SkipSpace();
      if (m_p == m_lineEnd) {
        if (afterComma) return Fail("hex list ends with a comma");
        return true;
      }
      if (*m_p == '\\') {
        ++m_p;
        if (!RestIsSpace()) return Fail("backslash inside a hex list");
        if (!start && !afterComma) return Fail("line continued without a comma");
        if (!NextLine()) return Fail("line continued at the end of the file");
        continue;
      }
      const int high = HexValue(*m_p);
      if (high < 0) return Fail("not a hex byte");
      ++m_p;
      int byte = high;
      if (m_p != m_lineEnd) {
        const int low = HexValue(*m_p);
        if (low >= 0) {
          byte = high * 16 + low;
          ++m_p;
        }
      }
      if (keep) m_data.push_back(static_cast<unsigned char>(byte));
      start = false;
      afterComma = false;
      SkipSpace();
      if (m_p == m_lineEnd) return true;
      if (*m_p != ',') return Fail("hex bytes not separated by a comma");
      ++m_p;
      afterComma = true;
    }
  }

  // One to eight hex digits at m_p.
  bool ParseHexNumber(std::uint32_t& value) {
    value = 0;
    int digits = 0;
    while (m_p != m_lineEnd && HexValue(*m_p) >= 0) {
      if (++digits > 8) return Fail("more than eight hex digits");
      value = value * 16 + static_cast<std::uint32_t>(HexValue(*m_p));
      ++m_p;
    }
    if (digits == 0) return Fail("hex digits missing");
    return true;
  }

  bool ParseValue() {
    const bool keep = m_wanted;
    m_name.clear();
    m_data.clear();
    if (*m_p == '@') {
      ++m_p;
    } else if (!ParseQuoted(m_name, keep)) {
      return false;
    }
    SkipSpace();
    if (m_p == m_lineEnd || *m_p != '=') return Fail("value name without =");
    ++m_p;
    SkipSpace();
    if (m_p == m_lineEnd) return Fail("value without data");

    std::uint32_t type;
    if (*m_p == '"') {
      type = 1;
      if (!ParseQuoted(m_text, keep)) return false;
      if (!RestIsSpace()) return Fail("text after the closing quote");
      if (keep) {
        Utf8ToUtf16Le(reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size(), m_data);
        m_data.push_back(0);
        m_data.push_back(0);
        m_text.clear();
      }
    } else if (StartsWithWord(m_p, m_lineEnd, "dword:")) {
      type = 4;
      m_p += 6;
      std::uint32_t value;
      if (!ParseHexNumber(value)) return false;
      if (!RestIsSpace()) return Fail("text after a dword");
      if (keep) {
        for (int shift = 0; shift < 32; shift += 8)
          m_data.push_back(static_cast<unsigned char>(value >> shift));
      }
    } else if (StartsWithWord(m_p, m_lineEnd, "hex:")) {
      type = 3;
      m_p += 4;
      if (!ParseHexList(keep)) return false;
    } else if (StartsWithWord(m_p, m_lineEnd, "hex(")) {
      m_p += 4;
      if (!ParseHexNumber(type)) return false;
      if (m_lineEnd - m_p < 2 || m_p[0] != ')' || m_p[1] != ':')
        return Fail("hex(type) without ):");
      m_p += 2;
      if (!ParseHexList(keep)) return false;
      if (keep && !m_version5 && IsTextType(type)) {
        // REGEDIT4 keeps these texts as narrow bytes; the store holds UTF-16LE.
        std::vector<unsigned char> narrow;
        narrow.swap(m_data);
        Utf8ToUtf16Le(narrow.data(), narrow.size(), m_data);
      }
    } else if (*m_p == '-') {
      return Fail("deleting a value is not supported");
    } else {
      return Fail("unknown kind of value data");
    }
    if (keep) m_sink.OnValue(m_name, type, m_data);
    return true;
  }

  const char* m_next;
  const char* m_end;
  const char* m_p = nullptr;
  const char* m_lineEnd = nullptr;
  std::size_t m_lineNumber = 0;
  const char* m_reason = nullptr;
  unsigned m_allowedRoots;
  ParseSink& m_sink;
  bool m_version5 = true;
  bool m_inSection = false;
  bool m_wanted = false;
  std::string m_name;
  std::string m_text;
  std::vector<unsigned char> m_data;
};

}  // namespace

ParseSink::~ParseSink() = default;

namespace {

// The file's text as UTF-8 without byte-order mark: [begin, begin + length),
// in `storage` when it had to be transcoded (or `copy` is set), else in place.
const char* DecodeFile(const unsigned char* bytes, std::size_t size, bool copy,
                       std::string& storage, const char*& begin, std::size_t& length) {
  if (size > kMaxFileSize) return "file larger than 16 MiB";
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    if (!Utf16ToUtf8(bytes + 2, size - 2, storage)) return "invalid UTF-16LE text";
    begin = storage.data();
    length = storage.size();
    return nullptr;
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    return "UTF-16 big-endian files are not read";
  const unsigned char* text = bytes;
  length = size;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    text += 3;
    length -= 3;
  }
  if (!IsCleanUtf8(text, length)) return "invalid UTF-8 text or a NUL character";
  begin = reinterpret_cast<const char*>(text);
  if (copy) {
    storage.assign(begin, length);
    begin = storage.data();
  }
  return nullptr;
}

// Decodes the file and parses its text; `text`, when given, is set to that
// text once the decoding has succeeded.
bool ParseDecoded(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                  ParseSink& sink, ParseError* error, bool copy, std::string& storage,
                  std::string_view* text = nullptr) {
  const char* begin = nullptr;
  std::size_t length = 0;
  if (const char* reason = DecodeFile(bytes, size, copy, storage, begin, length)) {
    if (error != nullptr) {
      error->line = 1;
      error->reason = reason;
    }
    return false;
  }
  if (text != nullptr) *text = std::string_view(begin, length);
  Parser parser(begin, begin + length, allowedRoots, sink);
  return parser.Run(error);
}

}  // namespace

bool ParseRegistryFile(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                       ParseSink& sink, ParseError* error) {
  std::string transcoded;
  return ParseDecoded(bytes, size, allowedRoots, sink, error, false, transcoded);
}

bool ParseRegistryFileKeepingText(const unsigned char* bytes, std::size_t size,
                                  unsigned allowedRoots, ParseSink& sink, ParseError* error,
                                  std::string& text) {
  text.clear();
  return ParseDecoded(bytes, size, allowedRoots, sink, error, true, text);
}

bool ParseRegistryFileInPlace(const unsigned char* bytes, std::size_t size, unsigned allowedRoots,
                              ParseSink& sink, ParseError* error, std::string& transcoded,
                              std::string_view& text) {
  transcoded.clear();
  text = std::string_view();
  return ParseDecoded(bytes, size, allowedRoots, sink, error, false, transcoded, &text);
}

bool ParseRegistrySection(std::string_view text, std::size_t keyPathOffset, ParseSink& sink) {
  if (keyPathOffset > text.size()) return false;
  Parser parser(text.data(), text.data() + text.size(), ~0u, sink);
  return parser.RunSection(text.data() + keyPathOffset);
}

}  // namespace tl::kestrel::platform::store
