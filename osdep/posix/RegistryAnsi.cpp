// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: the text of settings-store files that
// are neither UTF-8 nor UTF-16, in the ANSI code page of Windows.
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "osdep/posix/RegistryStore.h"
#include "osdep/posix/UtfCodec.h"

namespace tl::kestrel::platform::store {
namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves free stand for
// the C1 control of the same number, as Windows reads them.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void Windows1252ToUtf8(const unsigned char* bytes, std::size_t size, std::string& out) {
  out.reserve(out.size() + size + size / 2);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      utf::AppendUtf8(out, c < 0xA0 ? kWindows1252[c - 0x80] : c);
  }
}

// Any other code page through iconv ("CP1251" and so on); a byte sequence
// the code page lacks becomes U+FFFD. False when iconv does not know it.
bool IconvToUtf8(std::uint32_t codePage, const unsigned char* bytes, std::size_t size,
                 std::string& out) {
  char name[16];
  std::snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(codePage));
  const iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  std::size_t left = size;
  char buffer[4096];
  while (left != 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(cd, &in, &left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or incomplete sequence: one replacement for its first byte.
      utf::AppendUtf8(out, utf::kReplacement);
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

bool AnsiToUtf8(std::uint32_t codePage, const unsigned char* bytes, std::size_t size,
                std::string& out) {
  if (codePage == kDefaultAnsiCodePage) {
    Windows1252ToUtf8(bytes, size, out);
    return true;
  }
  return IconvToUtf8(codePage, bytes, size, out);
}

bool IsAnsiCodePage(std::uint32_t codePage) {
  if (codePage == kDefaultAnsiCodePage) return true;
  if (codePage == 0 || codePage == 65001) return false;
  std::string ignored;
  return IconvToUtf8(codePage, reinterpret_cast<const unsigned char*>("A"), 1, ignored);
}

}  // namespace tl::kestrel::platform::store
