# SPDX-License-Identifier: MIT
# Debian packages, one per component (script/package builds them):
#   libkestrel1     the library, the Initial Value page module, tl-messagebox
#   libkestrel-dev  headers, the CMake package, kestrel.pc, the .so link
#   kestrel-tools   tlhost, tl-eventlog, tl-regcheck
# Dependencies on system libraries are read from the binaries (dpkg-shlibdeps);
# the packages of this build depend on libkestrel1 of the same version.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VENDOR "Tessaline")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessaline maintainers <maintainers@tessaline.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libkestrel itself in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(TL_DEB_SELF "libkestrel1 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkestrel1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Tessaline support layer and the Initial Value page
 kestrel is the support layer that the Tessaline modules share: module-safe
 strings and vectors, an exception hierarchy, release assertions with an HTML
 ring event log, registry-style settings stored in text files under
 /etc/tessaline and ~/.config/tessaline, paths, a shared-library loader, a
 128-bit absolute time with locale time text, and text encodings.
 .
 This package also holds the Initial Value page module for the properties
 dialog of networked shared variables, and tl-messagebox, the small Qt
 program that shows release assertions as a message box.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkestrel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${TL_DEB_SELF}")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Tessaline support layer - development files
 Headers of kestrel and of the page contracts of the properties dialog, the
 CMake package (find_package(Kestrel) gives Kestrel::kestrel and
 Kestrel::pages), kestrel.pc for pkg-config, and the libkestrel.so link.
 Page modules also need the Qt widgets development files of Qt 5.15 or 6.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestrel-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${TL_DEB_SELF}")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Tessaline support layer - tools
 tlhost, a stand-in properties dialog for one shared variable that loads the
 Initial Value page; tl-eventlog, which reads the release assertions' event
 log; and tl-regcheck, which checks settings files.")

include(CPack)
