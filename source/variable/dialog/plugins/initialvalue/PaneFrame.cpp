// SPDX-License-Identifier: MIT
#include "source/variable/dialog/plugins/initialvalue/PaneFrame.h"

#include <QLabel>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include "source/variable/dialog/PageContract.h"

namespace tl::variable::dialog::plugins {

QString PaneLabelText() { return QObject::tr(kInitialValueTitle); }

void InstallPaneFrame(QWidget* pane, QLabel* label, QWidget* editor) {
  auto* outer = new QVBoxLayout;
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  if (label != nullptr) {
    label->setBuddy(editor);
    inner->addWidget(label, 0);
  }
  inner->addWidget(editor, 0);
  outer->addLayout(inner, 0);
  pane->setLayout(outer);
}

}  // namespace tl::variable::dialog::plugins
