// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include "osdep/WChar.h"

// The names that the properties dialog and the Initial Value page agree on.
// They are data of the boundary: both sides spell them from here.

namespace tl::variable::dialog {

/// The interface name that GetInterface answers with a page.
inline constexpr kestrel::WChar kPageInterfaceName[] = TL_W("tl.variable.dialog.Page");

/// The page's title before translation (context QObject); its labels show it
/// too.
inline constexpr char kInitialValueTitle[] = QT_TRANSLATE_NOOP("QObject", "Initial Value");
/// The one element of the page's path, never translated.
inline constexpr kestrel::WChar kInitialValuePathElement[] = TL_W("Initial Value");
/// The variable's property that holds the initial value as 8-bit text.
inline constexpr char kInitialValueProperty[] = "Initial Value:Value";
/// The variable's feature that the page switches on and off.
inline constexpr kestrel::WChar kInitialValueFeature[] = TL_W("Initial Value");

}  // namespace tl::variable::dialog
