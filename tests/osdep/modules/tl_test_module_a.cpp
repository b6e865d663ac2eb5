// SPDX-License-Identifier: MIT
// A tiny loadable module for the shared-library tests. Its counter lives in
// the module, so a fresh load starts again from 0.
#include "tl_test_module_export.h"

namespace {
int g_calls = 0;
}

extern "C" TL_TEST_MODULE_API int tl_module_name() { return 'A'; }
extern "C" TL_TEST_MODULE_API int tl_module_count() { return ++g_calls; }
