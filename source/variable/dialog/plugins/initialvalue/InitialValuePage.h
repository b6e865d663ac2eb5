// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <cstdint>

#include "source/variable/dialog/EventListener.h"
#include "source/variable/dialog/QtPage.h"
#include "source/variable/dialog/RefCounted.h"

namespace tl::variable::dialog {
class DialogContext;
}

namespace tl::variable::dialog::plugins {

// The page that edits the value a shared variable takes when it is first
// deployed. One editor pane per supported data type sits in a stacked
// widget; the variable's type chooses the pane.
class InitialValuePage
    : public kestrel::RefCountedImplementation<QtPage, kestrel::RefCountedThreadSafePolicy>,
      public EventListener {
 public:
  // Stack indices of the panes, in the order CreateWidgets adds them.
  enum PaneIndex : std::int32_t {
    kAnalogPane = 0,
    kBitArrayPane = 1,
    kBooleanPane = 2,
    kStringPane = 3,
  };

  InitialValuePage() = default;
  ~InitialValuePage() override = default;

  const kestrel::DLLWString& GetTitle() const override;
  const kestrel::DLLVector<kestrel::DLLWString>& GetPath() const override;
  const kestrel::DLLVector<kestrel::DLLWString>& GetSecondaryPath() const override;
  void Load(Variable* variable) override;
  void Apply(Variable* variable, bool enabled) override;
  bool IsValid() const override;
  bool ShowHelp() override;
  bool IsVisible() const override;
  // Builds the stack of panes into `parent` (the host's PageParentWidget)
  // and registers the page as the host's event listener. A second call
  // throws InvalidOperation and changes nothing: the page is built once.
  void CreateWidgets(QWidget* parent) override;

  void HandleEvent(Event* event) override;

  // The pane for the variable's data type, or -1 (after a release assertion)
  // when there is none.
  std::int32_t PaneIndexFor(Variable* variable);
  // What a pane shows when the stored text does not convert; invalid for an
  // index without pane.
  static QVariant DefaultValueFor(std::int32_t index);

 private:
  // Throws InvalidOperation unless CreateWidgets has run.
  void RequireWidgets() const;

  DialogContext* m_context = nullptr;
  // False after a Load that did not show its variable (a type without pane,
  // or a failure): Apply(true) then leaves that variable alone.
  bool m_typeShown = true;
  // Owned by the host's parent widget; null again once the host deletes it.
  QPointer<QStackedWidget> m_stack;
};

}  // namespace tl::variable::dialog::plugins
