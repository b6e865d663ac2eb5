// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tl::variable::dialog {

class DialogServices;
class EventSource;
class FeatureCatalog;

/// What a page may ask of the dialog it lives in. Implemented by the host; it
/// outlives every page of the dialog.
class DialogContext {
 public:
  /// The catalog of the variable features that the host knows.
  virtual FeatureCatalog* GetFeatureCatalog() = 0;
  /// The host's services (data-type codes and others).
  virtual DialogServices* GetServices() = 0;
  /// Where the page registers for the dialog's events.
  virtual EventSource* GetEventSource() = 0;
  /// Shows `topic` of the help file `helpFile`; 0 when it was shown.
  virtual std::int32_t DisplayHelp(const char* topic, const char* helpFile) = 0;

 protected:
  ~DialogContext() = default;
};

}  // namespace tl::variable::dialog
