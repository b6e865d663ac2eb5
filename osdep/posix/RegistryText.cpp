// SPDX-License-Identifier: MIT
// Linux and other POSIX systems only: a settings-store file's bytes, read
// whole, and their text: UTF-8, UTF-16LE, or the ANSI code page of Windows.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// True when [text, text + size) is valid UTF-8 without NUL characters.
bool IsCleanUtf8(const unsigned char* text, std::size_t size) {
  // No byte above 0x7F (blocks of 32: vector code at -O2, a tenth of a cold open), no NUL.
  unsigned char high = 0;
  std::size_t i = 0;
  for (; size - i >= 32; i += 32)
    for (std::size_t k = 0; k < 32; ++k) high |= text[i + k];
  for (; i < size; ++i) high |= text[i];
  return size == 0 ||
         (std::memchr(text, 0, size) == nullptr && (high < 0x80 || utf::IsUtf8(text, size)));
}

}  // namespace

int ReadStoreFile(const char* path, std::vector<unsigned char>& bytes, int flags,
                  struct stat* given) {
  bytes.clear();
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (descriptor == -1) return errno;
  struct stat own;
  struct stat& status = given != nullptr ? *given : own;
  int result = 0;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    result = -1;
  } else {
    const std::size_t limit = kMaxFileSize + 1;
    const auto size = static_cast<std::size_t>(status.st_size);
    bytes.resize(size < limit ? size : limit);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
      if (got == 0) break;  // the file shrank meanwhile
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = errno;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(descriptor);
  return result;
}

const char* DecodeStoreFile(const unsigned char* bytes, std::size_t size,
                            std::uint32_t ansiCodePage, std::string& storage,
                            std::string_view& text, bool& ansi) {
  ansi = false;
  storage.clear();
  text = std::string_view();
  if (size > kMaxFileSize) return "file larger than 16 MiB";
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    const std::u16string units = utf::Utf16LeUnits(bytes + 2, size - 2);
    bool valid = size % 2 == 0;
    if (valid) storage = utf::Utf16ToUtf8(units.data(), units.size(), &valid);
    if (!valid || storage.find('\0') != std::string::npos) return "invalid UTF-16LE text";
    text = storage;
    return nullptr;
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    return "UTF-16 big-endian files are not read";
  const bool bom = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  const unsigned char* begin = bom ? bytes + 3 : bytes;
  const std::size_t length = bom ? size - 3 : size;
  if (IsCleanUtf8(begin, length)) {
    text = std::string_view(reinterpret_cast<const char*>(begin), length);
    return nullptr;
  }
  if (bom || std::memchr(begin, 0, length) != nullptr)
    return "invalid UTF-8 text or a NUL character";
  ansi = true;
  if (ansiCodePage == 0) return "not UTF-8: read in the ANSI code page";
  if (!AnsiToUtf8(ansiCodePage, begin, length, storage)) {
    storage.clear();
    AnsiToUtf8(kDefaultAnsiCodePage, begin, length, storage);
  }
  text = storage;
  return nullptr;
}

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
