#pragma once

#include "osdep/WChar.h"

// A UTF-16 literal of tl::kestrel::WChar units on every platform.
#ifdef _WIN32
#define TL_WIDE(text) L##text
#else
#define TL_WIDE(text) u##text
#endif
