# SPDX-License-Identifier: MIT
# The Windows release, two zip files made by CPack (script/package --windows
# runs it in the shipped build):
#   tessaline-<version>-win32.zip      the runtime (components runtime and
#       tools): bin/ with libkestrel.dll, initialvalue.dll and its .qm files,
#       tlhost.exe, tl-eventlog.exe, the Qt DLLs with platforms/, styles/ and
#       Qt's own catalogues, the compiler's run-time DLLs; share/doc/ with the
#       licence, the settings example and README-windows.txt
#   tessaline-sdk-<version>-win32.zip  the SDK (component dev): the headers,
#       the import library lib/libkestrel.dll.a, lib/cmake/Kestrel/,
#       lib/pkgconfig/kestrel.pc, and bin/libkestrel.dll, which the CMake
#       package's imported target names and checks for
# Their files sit at the top of each zip (Windows unpacks a zip into a folder
# of the zip's own name). Every DLL and program of
# this project carries a version resource (cmake/windows/version.rc.in).
enable_language(RC)

# --- Version resources -----------------------------------------------------------
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TL_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT TL_RC_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
string(REGEX REPLACE "^Copyright \\([cC]\\) [0-9, -]+ " "" TL_RC_COMPANY "${TL_RC_COPYRIGHT}")
string(REPLACE "." "," TL_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")

function(tl_windows_version_resource target description)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(_tl_type ${target} TYPE)
  if(_tl_type STREQUAL "EXECUTABLE")
    set(TL_RC_FILE_TYPE 0x1)
  else()
    set(TL_RC_FILE_TYPE 0x2)
  endif()
  set(TL_RC_TARGET ${target})
  set(TL_RC_DESCRIPTION "${description}")
  set(TL_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(_tl_rc ${CMAKE_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${_tl_rc}.in @ONLY)
  file(GENERATE OUTPUT ${_tl_rc} INPUT ${_tl_rc}.in)
  target_sources(${target} PRIVATE ${_tl_rc})
endfunction()

tl_windows_version_resource(kestrel "Tessaline support layer (kestrel)")
tl_windows_version_resource(initialvalue "Initial Value page of the variable properties dialog")
tl_windows_version_resource(tlhost "Properties dialog for one shared variable")
tl_windows_version_resource(tl-eventlog "Reader of the release assertions' event log")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TL_WINDOWS_SYSTEM win64)
else()
  set(TL_WINDOWS_SYSTEM win32)
endif()
# --- What the zips hold beyond the install rules of the targets -------------------
string(REGEX MATCH "^[0-9]+" TL_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
install(FILES LICENSE DESTINATION ${TL_INSTALL_DOCDIR} COMPONENT runtime)
configure_file(cmake/windows/README-windows.txt.in
  ${CMAKE_BINARY_DIR}/package/README-windows.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/package/README-windows.txt
  DESTINATION ${TL_INSTALL_DOCDIR} COMPONENT runtime)
install(TARGETS kestrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)

# --- CPack ---------------------------------------------------------------------------
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR "${TL_RC_COMPANY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${TL_WINDOWS_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENTS_ALL runtime tools dev)
set(CPACK_COMPONENT_RUNTIME_GROUP release)
set(CPACK_COMPONENT_TOOLS_GROUP release)
set(CPACK_COMPONENT_DEV_GROUP sdk)
set(CPACK_ARCHIVE_RELEASE_FILE_NAME tessaline-${PROJECT_VERSION}-${TL_WINDOWS_SYSTEM})
set(CPACK_ARCHIVE_SDK_FILE_NAME tessaline-sdk-${PROJECT_VERSION}-${TL_WINDOWS_SYSTEM})
include(CPack)
