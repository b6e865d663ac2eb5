// SPDX-License-Identifier: MIT
// A minimal Qt plug-in of the same build as the page module: one entry point
// that builds the plain form into a parent.
#include "bench/variable/PlainForm.h"

extern "C" __attribute__((visibility("default"))) void BuildForm(QWidget* parent) {
  tl::bench::BuildPlainForm(parent);
}
