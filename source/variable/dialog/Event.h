// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tl::variable::dialog {

class Variable;

/// Event types a page reacts to.
enum EventType : std::int32_t {
  kEventDataTypeChanged = 1,
};

/// One host event. Implemented by the host.
class Event {
 public:
  /// The kind of event: 1 when the variable's data type changed.
  virtual std::int32_t GetType() = 0;
  /// The variable the event is about.
  virtual Variable*& GetVariable() = 0;

 protected:
  ~Event() = default;
};

}  // namespace tl::variable::dialog
