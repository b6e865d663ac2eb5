// SPDX-License-Identifier: MIT
#pragma once

namespace tl::variable::dialog {

class Event;

/// Receives the host's events once registered with its EventSource.
class EventListener {
 public:
  virtual ~EventListener() = default;
  /// Called by the host for each event it raises.
  virtual void HandleEvent(Event* event) = 0;
};

}  // namespace tl::variable::dialog
