// SPDX-License-Identifier: MIT
// The second tiny module: the same entry point as module A with another answer.
#include "tl_test_module_export.h"

extern "C" TL_TEST_MODULE_API int tl_module_name() { return 'B'; }
