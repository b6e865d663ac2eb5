# SPDX-License-Identifier: MIT
# What other modules build against: the CMake package (Kestrel::kestrel,
# Kestrel::pages), kestrel.pc, and the settings example.
include(CMakePackageConfigHelpers)

install(EXPORT KestrelTargets NAMESPACE Kestrel::
  DESTINATION ${TL_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(cmake/KestrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/KestrelConfig.cmake
  INSTALL_DESTINATION ${TL_INSTALL_CMAKEDIR}
  PATH_VARS TL_INSTALL_INCLUDEDIR TL_INSTALL_PAGEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KestrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/package/KestrelConfig.cmake
    ${CMAKE_BINARY_DIR}/package/KestrelConfigVersion.cmake
  DESTINATION ${TL_INSTALL_CMAKEDIR} COMPONENT dev)

# The prefix: on Linux the one installed into, absolute (`cmake --install
# --prefix` may name another than the build was configured with; packages
# install into /usr); on Windows relative to the .pc file's own folder, since
# the SDK is unpacked anywhere.
if(WIN32)
  file(RELATIVE_PATH TL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  set(TL_PC_PREFIX "\${pcfiledir}/${TL_PC_TO_PREFIX}")
  configure_file(cmake/kestrel.pc.in ${CMAKE_BINARY_DIR}/package/kestrel.pc @ONLY)
else()
  set(TL_PC_PREFIX "@TL_PC_PREFIX@")  # kept for the install step to fill in
  configure_file(cmake/kestrel.pc.in ${CMAKE_BINARY_DIR}/package/kestrel.pc.in @ONLY)
  install(CODE "set(TL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${CMAKE_BINARY_DIR}/package/kestrel.pc.in\"
      \"${CMAKE_BINARY_DIR}/package/kestrel.pc\" @ONLY)" COMPONENT dev)
endif()
install(FILES ${CMAKE_BINARY_DIR}/package/kestrel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(FILES examples/kestrel-shared.reg DESTINATION ${TL_INSTALL_DOCDIR} COMPONENT runtime)
