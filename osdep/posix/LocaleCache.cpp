// POSIX systems only: the user's locale values, kept per locale environment.
#include "osdep/posix/LocaleCache.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace tl::kestrel::platform {

namespace {

// The variables that newlocale(LC_ALL_MASK, "") reads (LC_ALL, each LC_
// category, LANG, LOCPATH), as they stand in the environment, in one text.
std::string EnvironmentKey() {
  std::string key;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* e = *entry;
    if (std::strncmp(e, "LC_", 3) == 0 || std::strncmp(e, "LANG=", 5) == 0 ||
        std::strncmp(e, "LOCPATH=", 8) == 0) {
      key += e;
      key += '\0';
    }
  }
  return key;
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
  const std::string key = EnvironmentKey();
  Cache& cache = GetCache();
  {
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (cache.valid && cache.key == key) return cache.texts.*item;
  }
  LocaleTexts texts = read();  // outside the lock: it may take a while
  std::lock_guard<std::mutex> hold(cache.mutex);
  cache.key = key;
  cache.texts = texts;
  cache.valid = true;
  return texts.*item;
}

}  // namespace tl::kestrel::platform
