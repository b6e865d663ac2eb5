// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <stdexcept>

#include "host/HostObjects.h"

namespace tl::host {

// A variable kept in a small JSON file:
//   {"name": "...", "dataType": 1,
//    "properties": {"Initial Value:Value": "..."},
//    "enabledFeatures": ["Initial Value"]}
// Property texts are 8-bit; the file holds them as Latin-1 characters.
class VariableFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills `variable` from the file; throws VariableFileError (naming the file
// and what is wrong) and leaves `variable` unchanged when the file cannot be
// read or is not of that form.
void LoadVariable(const QString& path, HostVariable& variable);
// Writes `variable` to the file, replacing it whole only once the new text is
// complete; throws VariableFileError when that fails.
void SaveVariable(const QString& path, const HostVariable& variable);

}  // namespace tl::host
