// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// The value-editor interface of the Initial Value page's panes.

#include <QVariant>

namespace tl::variable::dialog::plugins {

/// A value editor of the Initial Value page: shows one value and gives back
/// what the user made of it. Each pane is a QWidget whose second base is
/// `_Pane`, so a host reaches it from the widget by `dynamic_cast` or by
/// `qt_metacast("_Pane")`. Panes ignore a value they cannot show.
class _Pane {
 public:
  /// The value the pane shows now.
  virtual QVariant GetValue() = 0;
  /// Shows `value`; a value of a type the pane cannot show changes nothing.
  virtual void SetValue(const QVariant& value) = 0;

 protected:
  ~_Pane() = default;
};

}  // namespace tl::variable::dialog::plugins
