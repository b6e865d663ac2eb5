// SPDX-License-Identifier: MIT
#pragma once

#include "osdep/DLLString.h"
#include "source/variable/dialog/HostTypes.h"

namespace tl::variable::dialog {

/// The host's table of variable features. Implemented by the host.
class FeatureCatalog {
 public:
  /// The feature called `name`, for Variable::EnableFeature and DisableFeature.
  virtual FeatureValue FindFeature(const kestrel::DLLWString& name) = 0;

 protected:
  ~FeatureCatalog() = default;
};

}  // namespace tl::variable::dialog
