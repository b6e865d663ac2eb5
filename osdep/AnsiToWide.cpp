// SPDX-License-Identifier: MIT
// Conversions between narrow text in a code page and UTF-16, including the
// conversion constructors of the module-safe strings.
#include "osdep/AnsiToWide.h"

#include <cstring>
#include <limits>
#include <memory>

#include "osdep/DLLString.h"
#include "osdep/Exception.h"
#include "osdep/OSException.h"
#include "osdep/TaskAlloc.h"
#include "osdep/_GetCodePageID.h"
#include "osdep/platform/codepage.h"
#include "osdep/platform/error.h"

namespace tl::kestrel::osdep {

namespace {

constexpr const char* kSourceFile = "osdep\\AnsiToWide";

// Throw sites: fixed numbers that exceptions report as their line.
namespace site {
constexpr std::int32_t kSizing = 112;
constexpr std::int32_t kConversion = 120;
}  // namespace site

[[noreturn]] void ThrowConversionError(std::uint32_t code, std::int32_t line) {
  throw exception::WithLocation(WinError(code), kSourceFile, line);
}

template <class C>
void CheckRange(const C* first, const C* last) {
  if ((first == nullptr || last == nullptr || last < first) && first != last) {
    throw exception::InvalidArgument();
  }
}

}  // namespace

void AnsiToWide(const char* first, const char* last, const char* locale, WChar*& begin,
                WChar*& end) {
  std::uint32_t codePage = _GetCodePageID(locale);
  CheckRange(first, last);
  std::size_t count = static_cast<std::size_t>(last - first);
  // Every code page here turns a byte into at most one UTF-16 unit, so the
  // byte count is room enough; a converter that needs more says so and the
  // conversion runs again.
  std::unique_ptr<WChar[]> buffer(new WChar[count + 1]);
  std::size_t n = 0;
  if (count > 0) {
    n = platform::NarrowToWide(codePage, first, count, buffer.get(), count);
    if (n == 0) ThrowConversionError(platform::GetLastErrorCode(), site::kSizing);
    if (n > count) {
      buffer.reset(new WChar[n + 1]);
      std::size_t again = platform::NarrowToWide(codePage, first, count, buffer.get(), n);
      if (again == 0 || again > n) {
        std::uint32_t code = again == 0 ? platform::GetLastErrorCode() : 122;
        buffer.reset();
        ThrowConversionError(code, site::kConversion);
      }
      n = again;
    }
  }
  buffer[n] = WChar();
  begin = buffer.release();
  end = begin + n;
}

void WideToAnsi(const WChar* first, const WChar* last, const char* locale, char*& begin,
                char*& end) {
  std::uint32_t codePage = _GetCodePageID(locale);
  CheckRange(first, last);
  std::size_t count = static_cast<std::size_t>(last - first);
  std::unique_ptr<char[]> buffer(new char[count + 1]);
  std::size_t n = 0;
  if (count > 0) {
    // A refusal gives the empty text: this direction reports no failure.
    n = platform::WideToNarrow(codePage, first, count, buffer.get(), count);
    if (n > count) {
      buffer.reset(new char[n + 1]);
      std::size_t again = platform::WideToNarrow(codePage, first, count, buffer.get(), n);
      n = again > n ? 0 : again;
    }
  }
  buffer[n] = '\0';
  begin = buffer.release();
  end = begin + n;
}

}  // namespace tl::kestrel::osdep

namespace tl::kestrel {

namespace {

struct TaskBlockDeleter {
  void operator()(void* block) const noexcept { TaskFree(block); }
};

template <class C>
using TaskBlock = std::unique_ptr<C, TaskBlockDeleter>;

template <class C>
std::size_t UnitBytes(std::size_t units) {
  if (units >= std::numeric_limits<std::size_t>::max() / sizeof(C)) ThrowBadAlloc();
  return (units + 1) * sizeof(C);
}

// Converts straight into a block from the module-safe allocator: one
// conversion into a block sized from the input, a second only when the
// converter needs more room than guessed, and a shrink to the exact length.
// Returns the length; `block` holds the text and its terminator. A refusal by
// the converter returns 0 with `refused` set.
template <class To, class From, class Convert>
std::size_t ConvertIntoTaskBlock(const From* text, std::size_t count, std::size_t guess,
                                 Convert convert, TaskBlock<To>& block, bool& refused) {
  refused = false;
  block.reset(static_cast<To*>(TaskAlloc(UnitBytes<To>(guess))));
  std::size_t n = convert(text, count, block.get(), guess);
  if (n == 0) {
    refused = true;
    return 0;
  }
  if (n > guess) {
    To* grown = static_cast<To*>(TaskRealloc(block.get(), UnitBytes<To>(n)));
    block.release();
    block.reset(grown);
    std::size_t again = convert(text, count, block.get(), n);
    if (again == 0 || again > n) {
      refused = true;
      return 0;
    }
    n = again;
  }
  if (n < guess) {
    // Shrinking in place is cheap; if the allocator declines, the block just
    // keeps spare room past the string's capacity.
    void* shrunk = TaskReallocNoThrow(block.get(), UnitBytes<To>(n));
    if (shrunk != nullptr) {
      block.release();
      block.reset(static_cast<To*>(shrunk));
    }
  }
  block.get()[n] = To();
  return n;
}

std::size_t NarrowLength(const char* text) noexcept {
  return text == nullptr ? 0 : std::strlen(text);
}

std::size_t WideLength(const WChar* text) noexcept {
  if (text == nullptr) return 0;
  const WChar* end = text;
  while (*end != WChar()) ++end;
  return static_cast<std::size_t>(end - text);
}

}  // namespace

DLLWString::DLLWString(const char* text) {
  std::size_t count = NarrowLength(text);
  TaskBlock<WChar> block;
  if (count == 0) {
    block.reset(static_cast<WChar*>(TaskAlloc(sizeof(WChar))));
    block.get()[0] = WChar();
    m_begin = m_end = m_limit = block.release();
    return;
  }
  bool refused = false;
  std::size_t n = ConvertIntoTaskBlock<WChar>(
      text, count, count,
      [](const char* from, std::size_t size, WChar* out, std::size_t room) {
        return platform::NarrowToWide(0, from, size, out, room);
      },
      block, refused);
  if (refused) {
    std::uint32_t code = platform::GetLastErrorCode();
    block.reset();
    throw exception::WithLocation(osdep::WinError(code), osdep::kSourceFile, osdep::site::kSizing);
  }
  m_begin = block.release();
  m_end = m_begin + n;
  m_limit = m_end;
}

namespace {

// Narrow text of `count` units of wide text, for the DLLString conversion
// constructors: three bytes a unit covers every BMP character in UTF-8 and
// the double-byte code pages.
std::size_t ConvertWide(const WChar* text, std::size_t count, TaskBlock<char>& block) {
  if (count == 0) {
    block.reset(static_cast<char*>(TaskAlloc(1)));
    block.get()[0] = '\0';
    return 0;
  }
  if (count > std::numeric_limits<std::size_t>::max() / 4) ThrowBadAlloc();
  bool refused = false;
  std::size_t n = ConvertIntoTaskBlock<char>(
      text, count, 3 * count,
      [](const WChar* from, std::size_t size, char* out, std::size_t room) {
        return platform::WideToNarrow(0, from, size, out, room);
      },
      block, refused);
  if (refused) {
    // No failure is reported this way round: the text becomes empty.
    char* empty = static_cast<char*>(TaskRealloc(block.get(), 1));
    block.release();
    block.reset(empty);
    block.get()[0] = '\0';
    return 0;
  }
  return n;
}

}  // namespace

DLLString::DLLString(const WChar* text) {
  TaskBlock<char> block;
  std::size_t n = ConvertWide(text, WideLength(text), block);
  m_begin = block.release();
  m_end = m_begin + n;
  m_limit = m_end;
}

DLLString::DLLString(const DLLWString& text) {
  TaskBlock<char> block;
  std::size_t n = ConvertWide(text.c_str(), text.length(), block);
  m_begin = block.release();
  m_end = m_begin + n;
  m_limit = m_end;
}

}  // namespace tl::kestrel
