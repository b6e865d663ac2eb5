// SPDX-License-Identifier: MIT
#pragma once

namespace tl::variable::dialog {

class EventListener;

/// Where the host's events come from. Implemented by the host.
class EventSource {
 public:
  /// From now on `listener` receives every host event through HandleEvent.
  virtual void AddListener(EventListener* listener) = 0;

 protected:
  ~EventSource() = default;
};

}  // namespace tl::variable::dialog
