# SPDX-License-Identifier: MIT
# GoogleTest for the cross build: Debian's libgtest-dev holds native
# libraries only, so the Windows build compiles GoogleTest from the sources
# that Debian's googletest package installs, with the same cross compilers.
# Provides the targets GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main, like find_package(GTest) does natively.
set(TL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${TL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TL_GOOGLETEST_SOURCE_DIR} "
                      "(Debian package googletest; script/bootstrap --windows installs it)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Static GoogleTest libraries linked into each test program; the library
# under test stays a DLL.
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${TL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(_tl_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_tl_target})
    add_library(GTest::${_tl_target} ALIAS ${_tl_target})
  endif()
endforeach()
