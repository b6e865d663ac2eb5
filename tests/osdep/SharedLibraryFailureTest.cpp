// SPDX-License-Identifier: MIT
// A SharedLibrary whose name cannot be built loads nothing.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "osdep/SharedLibrary.h"
#include "osdep/testing/FailAllocation.h"
#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace tl::kestrel::osdep {
namespace {

TEST(SharedLibraryFailureTest, RefusedAllocationWhileNormalisingLoadsNothing) {
#ifdef _WIN32
  const std::string path = "tl_test_module_a";
#else
  const std::string path = std::string(TL_TEST_MODULE_DIR) + "/tl_test_module_a";
#endif
  const DLLWString name(path.c_str());
  {
    testing::AllocationFailureScope refuse(1);
    EXPECT_THROW(SharedLibrary(name, true, false), std::bad_alloc);
  }
#ifndef _WIN32
  EXPECT_EQ(nullptr, dlopen((path + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD));
  // With memory to spare the same name loads.
  SharedLibrary library(name, true, false);
  EXPECT_TRUE(library.IsLoaded());
#endif
}

}  // namespace
}  // namespace tl::kestrel::osdep
