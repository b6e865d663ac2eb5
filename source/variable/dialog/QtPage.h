// SPDX-License-Identifier: MIT
#pragma once

#include "source/variable/dialog/Page.h"

class QWidget;

namespace tl::variable::dialog {

/// A page whose widgets are Qt widgets.
class QtPage : public Page {
 public:
  /// Builds the page's widgets inside `parent`, which must be the host's
  /// PageParentWidget; from then on `parent` owns them. Called once, before
  /// Load, Apply and ShowHelp; a second call throws InvalidOperation and
  /// changes nothing.
  virtual void CreateWidgets(QWidget* parent) = 0;

 protected:
  ~QtPage() = default;
};

}  // namespace tl::variable::dialog
