// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The UTF-16 code unit of the library's wide texts, and its literals.

namespace tl::kestrel {

/// One UTF-16 code unit. Windows' wchar_t is 16 bits; elsewhere wchar_t is
/// 32 bits, so the library uses char16_t there.
#ifdef _WIN32
using WChar = wchar_t;
#else
using WChar = char16_t;
#endif

}  // namespace tl::kestrel

/// A wide string literal of WChar units on every platform: TL_W("text").
#ifdef _WIN32
#define TL_W(text) L"" text
#else
#define TL_W(text) u"" text
#endif
