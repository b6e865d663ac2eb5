#include "osdep/GetSystemTimeFormat.h"

#include "osdep/AbsTimeToString.h"
#include "osdep/OSException.h"
#include "osdep/platform/locale.h"

namespace tl::kestrel::osdep {

DLLWString GetSystemTimeFormat() {
  char picture[512];
  if (platform::GetUserLocaleInfo(platform::kLocaleTimeFormat, picture, sizeof picture) <= 0) {
    throw exception::WithLocation(WinError(), "osdep\\GetSystemTimeFormat", 47);
  }
  picture[sizeof picture - 1] = '\0';
  return TranslateTimePicture(picture);
}

}  // namespace tl::kestrel::osdep
