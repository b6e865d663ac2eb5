// SPDX-License-Identifier: MIT
// POSIX systems only: the user's locale values, kept per locale environment.
#include "osdep/posix/LocaleCache.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace tl::kestrel::platform {

namespace {

// Whether the environment entry `e` is one of the variables that
// newlocale(LC_ALL_MASK, "") reads (LC_ALL, each LC_ category, LANG,
// LOCPATH).
bool IsLocaleVariable(const char* e) {
  if (e[0] != 'L') return false;
  switch (e[1]) {
    case 'C':
      return e[2] == '_';
    case 'A':
      return std::strncmp(e, "LANG=", 5) == 0;
    case 'O':
      return std::strncmp(e, "LOCPATH=", 8) == 0;
    default:
      return false;
  }
}

// Those variables as they stand in the environment, in one text.
std::string EnvironmentKey() {
  std::string key;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (IsLocaleVariable(*entry)) {
      key += *entry;
      key += '\0';
    }
  }
  return key;
}

// Whether the environment's variables are still those of `key`, compared in
// place.
bool SameEnvironment(const std::string& key) {
  std::size_t at = 0;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!IsLocaleVariable(*entry)) continue;
    const std::size_t length = std::strlen(*entry) + 1;  // with its terminator
    if (key.size() - at < length || std::memcmp(key.data() + at, *entry, length) != 0) return false;
    at += length;
  }
  return at == key.size();
}

struct Cache {
  std::mutex mutex;
  bool valid = false;
  std::string key;
  LocaleTexts texts;
};

Cache& GetCache() {
  static Cache* cache = new Cache;  // kept to the end of the process, used by any thread
  return *cache;
}

}  // namespace

std::u16string CachedLocaleText(std::u16string LocaleTexts::*item, LocaleTexts (*read)()) {
  Cache& cache = GetCache();
  {
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (cache.valid && SameEnvironment(cache.key)) return cache.texts.*item;
  }
  const std::string key = EnvironmentKey();
  LocaleTexts texts = read();  // outside the lock: it may take a while
  std::lock_guard<std::mutex> hold(cache.mutex);
  cache.key = key;
  cache.texts = texts;
  cache.valid = true;
  return texts.*item;
}

}  // namespace tl::kestrel::platform
