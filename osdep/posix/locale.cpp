// POSIX systems only: the locale information call. A value the user set under
// HKEY_CURRENT_USER\Control Panel\International in the settings store
// ("sTimeFormat", "sShortDate", "sDecimal") comes first, as on Windows;
// otherwise the value comes from the user's locale (the LC_* and LANG
// variables, read with newlocale and nl_langinfo_l; the process locale is
// never changed), with strftime patterns rewritten in the picture syntax.
//
// Values are read on first use and kept, so that formatting a time costs no
// file reads (and, for short values read before by the same thread, no lock);
// ForgetUserLocaleInfo (the settings-changed notice) makes the next use read
// them again.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "osdep/Exception.h"
#include "osdep/RegKey.h"
#include "osdep/platform/error.h"
#include "osdep/platform/locale.h"
#include "osdep/posix/LocalePicture.h"

namespace tl::kestrel::platform {

namespace {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidFlags = 1004;

void AppendLiteral(std::string& picture, const std::string& literal) {
  bool letters = false;
  for (char c : literal) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letters = true;
  }
  if (letters) {
    picture += '\'';
    picture += literal;
    picture += '\'';
  } else {
    picture += literal;
  }
}

void Rewrite(const char* pattern, const char* amPmPattern, int depth, std::string& picture) {
  std::string literal;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      if (*p != '\'') literal += *p;  // a quote cannot be expressed in a picture
      continue;
    }
    // Flags, width and the E/O modifiers of glibc's directives.
    bool unpadded = false;
    ++p;
    while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') {
      if (*p == '-') unpadded = true;
      ++p;
    }
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == 'E' || *p == 'O') ++p;
    if (*p == '\0') break;
    const char* run = nullptr;
    const char* composite = nullptr;
    switch (*p) {
      case 'H':
        run = unpadded ? "H" : "HH";
        break;
      case 'k':
        run = "H";
        break;
      case 'I':
        run = unpadded ? "h" : "hh";
        break;
      case 'l':
        run = "h";
        break;
      case 'M':
        run = unpadded ? "m" : "mm";
        break;
      case 'S':
        run = unpadded ? "s" : "ss";
        break;
      case 'p':
      case 'P':
        run = "tt";
        break;
      case 'd':
        run = unpadded ? "d" : "dd";
        break;
      case 'e':
        run = "d";
        break;
      case 'm':
        run = unpadded ? "M" : "MM";
        break;
      case 'y':
        run = unpadded ? "y" : "yy";
        break;
      case 'Y':
        run = "yyyy";
        break;
      case 'b':
      case 'h':
        run = "MMM";
        break;
      case 'B':
        run = "MMMM";
        break;
      case 'a':
        run = "ddd";
        break;
      case 'A':
        run = "dddd";
        break;
      case 'r':
        composite = amPmPattern != nullptr && *amPmPattern != '\0' ? amPmPattern : "%I:%M:%S %p";
        break;
      case 'T':
        composite = "%H:%M:%S";
        break;
      case 'D':
        composite = "%m/%d/%y";
        break;
      case 'R':
        composite = "%H:%M";
        break;
      case 'F':
        composite = "%Y-%m-%d";
        break;
      case 'n':
      case 't':
        literal += ' ';
        continue;
      case '%':
        literal += '%';
        continue;
      default:
        continue;  // no picture counterpart
    }
    AppendLiteral(picture, literal);
    literal.clear();
    if (run != nullptr) {
      picture += run;
    } else if (depth < 2) {
      Rewrite(composite, nullptr, depth + 1, picture);
    }
  }
  AppendLiteral(picture, literal);
}

// Converts text of the user's locale into the system's default code page (the
// process's LC_CTYPE codeset) when the two differ and the text is not ASCII;
// characters that do not convert become '?'.
std::string ToDefaultCodePage(const std::string& text, locale_t userLocale) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return text;
  const char* from = nl_langinfo_l(CODESET, userLocale);
  const char* to = nl_langinfo(CODESET);
  if (std::strcmp(from, to) == 0) return text;
  std::string result;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char c : text) result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
  }
  std::string in = text;
  char* inCursor = in.data();
  std::size_t inLeft = in.size();
  char out[64];
  while (inLeft > 0) {
    char* outCursor = out;
    std::size_t outLeft = sizeof out;
    const std::size_t r = iconv(cd, &inCursor, &inLeft, &outCursor, &outLeft);
    result.append(out, static_cast<std::size_t>(outCursor - out));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      result += '?';  // an unconvertible or broken character
      ++inCursor;
      --inLeft;
    }
  }
  iconv_close(cd);
  return result;
}

std::string FromUserLocale(std::uint32_t item) {
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) throw std::bad_alloc();
  }
  std::string text;
  try {
    if (item == kLocaleDecimal) {
      text = nl_langinfo_l(RADIXCHAR, locale);
    } else {
      const char* pattern = nl_langinfo_l(item == kLocaleShortDate ? D_FMT : T_FMT, locale);
      text = StrftimeToPicture(pattern, nl_langinfo_l(T_FMT_AMPM, locale)).c_str();
    }
    text = ToDefaultCodePage(text, locale);
  } catch (...) {
    freelocale(locale);
    throw;
  }
  freelocale(locale);
  return text;
}

// The user's own value from the settings store, if there is one.
bool FromSettingsStore(const char16_t* name, std::string& text) {
  try {
    osdep::RegKey key(osdep::CurrentUser, DLLWString(u"International"), true, false,
                      u"Control Panel\\");
    text = DLLString(key.QueryString(DLLWString(name))).c_str();
    return true;
  } catch (const exception::Exception&) {
    return false;  // no key, no value, not text, or an unreadable store
  }
}

struct Cache {
  std::mutex mutex;
  bool valid[3] = {false, false, false};
  std::string values[3];
  // Changes whenever the values are forgotten; written under the mutex.
  std::atomic<std::uint64_t> generation{1};
};

Cache& GetCache() {
  static Cache* cache = new Cache;  // kept to the end of the process, used by any thread
  return *cache;
}

// Each thread's copy of the short values it has read, so that reading them
// again (the decimal separator, for every time shown with a fraction) takes
// no lock. The copy belongs to one generation of the cache and is ignored
// once the values are forgotten.
struct ThreadCopy {
  static constexpr std::size_t kCapacity = 16;  // longer values are always read under the lock
  std::uint64_t generation = 0;
  std::size_t size[3] = {0, 0, 0};  // bytes with the terminator; 0: not copied
  char text[3][kCapacity];
};

thread_local ThreadCopy t_copy;

}  // namespace

void ForgetUserLocaleInfo() noexcept {
  Cache& cache = GetCache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  for (bool& v : cache.valid) v = false;
  cache.generation.fetch_add(1, std::memory_order_release);
}

DLLString StrftimeToPicture(const char* pattern, const char* amPmPattern) {
  std::string picture;
  Rewrite(pattern != nullptr ? pattern : "", amPmPattern, 0, picture);
  return DLLString(picture.c_str());
}

int GetUserLocaleInfo(std::uint32_t item, char* buffer, int size) noexcept {
  int slot;
  const char16_t* name;
  switch (item) {
    case kLocaleTimeFormat:
      slot = 0;
      name = u"sTimeFormat";
      break;
    case kLocaleShortDate:
      slot = 1;
      name = u"sShortDate";
      break;
    case kLocaleDecimal:
      slot = 2;
      name = u"sDecimal";
      break;
    default:
      SetLastErrorCode(kErrorInvalidFlags);
      return 0;
  }
  try {
    Cache& cache = GetCache();
    ThreadCopy& copy = t_copy;
    const std::size_t copied = copy.size[slot];
    if (copied != 0 && copy.generation == cache.generation.load(std::memory_order_acquire)) {
      if (size <= 0 || copied > static_cast<std::size_t>(size)) {
        SetLastErrorCode(kErrorInsufficientBuffer);
        return 0;
      }
      std::memcpy(buffer, copy.text[slot], copied);
      return static_cast<int>(copied);
    }
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (!cache.valid[slot]) {
      std::string value;
      if (!FromSettingsStore(name, value)) value = FromUserLocale(item);
      cache.values[slot] = std::move(value);
      cache.valid[slot] = true;
    }
    const std::string& text = cache.values[slot];
    const std::uint64_t generation = cache.generation.load(std::memory_order_relaxed);
    if (copy.generation != generation) {
      for (std::size_t& n : copy.size) n = 0;
      copy.generation = generation;
    }
    if (text.size() < ThreadCopy::kCapacity) {
      std::memcpy(copy.text[slot], text.c_str(), text.size() + 1);
      copy.size[slot] = text.size() + 1;
    }
    if (size <= 0 || text.size() >= static_cast<std::size_t>(size)) {
      SetLastErrorCode(kErrorInsufficientBuffer);
      return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
  } catch (...) {
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }
}

}  // namespace tl::kestrel::platform
