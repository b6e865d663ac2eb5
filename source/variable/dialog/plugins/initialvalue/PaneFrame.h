// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tl::variable::dialog::plugins {

// The label text of every pane: "Initial Value" in the QObject translation
// context.
QString PaneLabelText();

// Installs the frame every pane shares on `pane`: an outer vertical layout
// without margins holding an inner one without spacing, which holds `label`
// (when not null) above `editor`. The label is the editor's buddy (its
// mnemonic, if any, reaches the editor); the editor's accessible name is
// the pane's to set. From then on the pane owns all of them.
void InstallPaneFrame(QWidget* pane, QLabel* label, QWidget* editor);

}  // namespace tl::variable::dialog::plugins
