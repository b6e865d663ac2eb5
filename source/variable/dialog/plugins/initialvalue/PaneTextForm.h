// SPDX-License-Identifier: MIT
#pragma once

#include <QVariant>

#include "osdep/DLLString.h"

namespace tl::variable::dialog::plugins {

// How one pane's value is stored on the variable as text. Each pane class
// holds its own form (kTextForm); the page reads and writes through it.
struct PaneTextForm {
  // The value the pane shows for the stored text (which may be empty);
  // throws UnableToConvert when the text does not convert.
  QVariant (*fromText)(const kestrel::DLLString& stored);
  // The stored text of the value the pane gave (GetValue).
  kestrel::DLLString (*toText)(const QVariant& value);
  // What the pane shows when the stored text does not convert.
  QVariant (*defaultValue)();
};

}  // namespace tl::variable::dialog::plugins
