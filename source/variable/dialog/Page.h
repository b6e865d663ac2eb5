// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "osdep/DLLVector.h"
#include "source/variable/dialog/RefCounted.h"

namespace tl::variable::dialog {

class Variable;

/// One page of the host's properties dialog. Operation order is part of the
/// plug-in boundary: AddRef, Release, then the operations below, then
/// QtPage's CreateWidgets.
class Page : public kestrel::RefCountedInterface<Page> {
 public:
  /// The title the dialog shows for the page; the object lives as long as the
  /// module.
  virtual const kestrel::DLLWString& GetTitle() const = 0;
  /// Where the page sits in the dialog's page tree, outermost element first.
  virtual const kestrel::DLLVector<kestrel::DLLWString>& GetPath() const = 0;
  /// A second place in the list, if any (empty for none).
  virtual const kestrel::DLLVector<kestrel::DLLWString>& GetSecondaryPath() const = 0;
  /// Shows what `variable` holds; the variable is borrowed for the call.
  virtual void Load(Variable* variable) = 0;
  /// Writes the user's edit to `variable`; `enabled` says whether the page's
  /// setting is to be used at all.
  virtual void Apply(Variable* variable, bool enabled) = 0;
  /// Whether the page's current edit may be applied.
  virtual bool IsValid() const = 0;
  /// Asks the host to show the page's help topic; true when it was shown.
  virtual bool ShowHelp() = 0;
  /// Whether the host should offer the page for the current variable.
  virtual bool IsVisible() const = 0;

 protected:
  ~Page() = default;
};

}  // namespace tl::variable::dialog
