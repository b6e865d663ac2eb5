// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "source/variable/dialog/HostTypes.h"

namespace tl::variable::dialog {

/// Data-type codes that GetTypeCode writes.
enum TypeCode : std::int32_t {
  kTypeCodeDouble = 1,
  kTypeCodeBitArray32 = 7,
  kTypeCodeBoolean = 10,
  kTypeCodeString = 11,
  kTypeCodeBitArray32Alias = 13,
};

/// Services of the host dialog. Implemented by the host.
class DialogServices {
 public:
  /// True when the host is the manager application, false for the
  /// development environment.
  virtual bool IsManagerHost() = 0;
  /// Writes the code of `dataType` (Variable::GetDataType) to `*code`; the
  /// two further arguments are passed as null.
  virtual void GetTypeCode(DataTypeValue dataType, std::int32_t* code, void* reserved1,
                           void* reserved2) = 0;

 protected:
  ~DialogServices() = default;
};

}  // namespace tl::variable::dialog
