#include "osdep/GetSystemDateFormat.h"

#include "osdep/AbsTimeToString.h"
#include "osdep/OSException.h"
#include "osdep/platform/locale.h"

namespace tl::kestrel::osdep {

DLLWString GetSystemDateFormat() {
  char picture[512];
  if (platform::GetUserLocaleInfo(platform::kLocaleShortDate, picture, sizeof picture) <= 0) {
    throw exception::WithLocation(WinError(), "osdep\\GetSystemDateFormat", 47);
  }
  picture[sizeof picture - 1] = '\0';
  return TranslateTimePicture(picture);
}

}  // namespace tl::kestrel::osdep
