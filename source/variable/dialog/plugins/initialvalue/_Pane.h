// SPDX-License-Identifier: MIT
#pragma once

#include <QVariant>

namespace tl::variable::dialog::plugins {

// A value editor of the Initial Value page: shows one value and gives back
// what the user made of it. Panes ignore a value they cannot show.
class _Pane {
 public:
  virtual QVariant GetValue() = 0;
  virtual void SetValue(const QVariant& value) = 0;

 protected:
  ~_Pane() = default;
};

}  // namespace tl::variable::dialog::plugins
