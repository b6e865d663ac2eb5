// SPDX-License-Identifier: MIT
// tl_assert_writer MESSAGE...: one release assertion for each MESSAGE, with
// the settings of the store that the environment names, from a program that
// tests can copy anywhere (a long path, say). Exit status 0.

#include "osdep/ReleaseAssert.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    tl::kestrel::osdep::ReleaseAssert("false", argv[i], "writer.cpp", 7);
  return 0;
}
