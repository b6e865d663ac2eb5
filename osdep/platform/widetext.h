#pragma once

// A wide (UTF-16) literal of the library's WChar type: L"..." on Windows,
// u"..." elsewhere.
#ifdef _WIN32
#define TL_WIDE(text) L##text
#else
#define TL_WIDE(text) u##text
#endif
