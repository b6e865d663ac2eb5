// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "source/variable/dialog/HostTypes.h"

namespace tl::variable::dialog {

/// One shared variable, as the dialog edits it. Implemented by the host; a
/// page borrows it for the duration of one call.
class Variable {
 public:
  /// The variable's data type, for DialogServices::GetTypeCode.
  virtual DataTypeValue GetDataType() = 0;
  /// Fills `value` with the text property `name`; throws
  /// tl::kestrel::exception::NotFound when the variable has no such property.
  virtual void GetProperty(const kestrel::DLLString& name, kestrel::DLLString& value) = 0;
  /// Whether the feature `name` is on for the variable.
  virtual bool IsFeatureEnabled(const kestrel::DLLWString& name) = 0;
  /// Switches the feature on.
  virtual void EnableFeature(FeatureValue feature) = 0;
  /// Switches the feature off.
  virtual void DisableFeature(FeatureValue feature) = 0;
  /// Sets the text property `name` to `value`.
  virtual void SetProperty(const kestrel::DLLString& name, const kestrel::DLLString& value) = 0;

 protected:
  ~Variable() = default;
};

}  // namespace tl::variable::dialog
