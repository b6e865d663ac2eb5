// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace tl::variable::dialog {

class DialogContext;

/// The widget a host gives to QtPage::CreateWidgets. Implemented by the host.
class PageParentWidget : public QWidget {
 public:
  using QWidget::QWidget;

  /// The dialog the page lives in; valid as long as the page is.
  virtual DialogContext* GetDialogContext() = 0;
};

}  // namespace tl::variable::dialog
