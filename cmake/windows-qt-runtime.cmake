# SPDX-License-Identifier: MIT
# Copies the Qt DLLs and the plug-in folders that the Windows programs need
# into the folder that holds them (platforms/ with the windows, offscreen and
# minimal platform plug-ins, styles/ with the windowsvista style; QtTest only
# where the tests are built), so that every program there starts under Wine
# (or on Windows) without a search path or a qt.conf. Taken from the imported
# targets of the Qt in use. Qt's own catalogue (qtbase_<language>.qm) of each
# language the page is translated into is copied beside them too, from the
# build machine's Qt translations of the same Qt version (Debian's
# qttranslations5-l10n), since the cross-built Qt has none.
#
# The release installs the same files into bin/ (component runtime), without
# QtTest and the minimal plug-in.
if(NOT WIN32)
  return()
endif()

function(_tl_copy_qt_target target subfolder install)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${target} is missing from the Qt in use (${QT_DIR})")
  endif()
  foreach(_tl_property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION)
    get_target_property(_tl_file ${target} ${_tl_property})
    if(_tl_file)
      break()
    endif()
  endforeach()
  if(NOT _tl_file OR NOT EXISTS "${_tl_file}")
    message(FATAL_ERROR "the DLL of ${target} was not found (${_tl_file})")
  endif()
  file(COPY "${_tl_file}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subfolder}")
  if(install)
    install(FILES "${_tl_file}" DESTINATION ${CMAKE_INSTALL_BINDIR}/${subfolder} COMPONENT runtime)
  endif()
endfunction()

set(_tl_qt Qt${QT_VERSION_MAJOR})
foreach(_tl_module Core Gui Widgets)
  _tl_copy_qt_target(${_tl_qt}::${_tl_module} "" ON)
endforeach()
if(TL_BUILD_TESTS)
  _tl_copy_qt_target(${_tl_qt}::Test "" OFF)
endif()
foreach(_tl_plugin QWindowsIntegrationPlugin QOffscreenIntegrationPlugin)
  _tl_copy_qt_target(${_tl_qt}::${_tl_plugin} platforms ON)
endforeach()
_tl_copy_qt_target(${_tl_qt}::QMinimalIntegrationPlugin platforms OFF)
_tl_copy_qt_target(${_tl_qt}::QWindowsVistaStylePlugin styles ON)

set(TL_QT_TRANSLATIONS_DIR /usr/share/qt${QT_VERSION_MAJOR}/translations CACHE PATH
    "Qt's own catalogues (qtbase_<language>.qm) of the Qt version the Windows build uses")
set(_tl_qt_catalogues)
file(GLOB _tl_page_catalogues
  ${PROJECT_SOURCE_DIR}/source/variable/dialog/plugins/initialvalue/translations/initialvalue_*.ts)
foreach(_tl_catalogue ${_tl_page_catalogues})
  string(REGEX REPLACE ".*_([^_]+)\\.ts$" "\\1" _tl_language "${_tl_catalogue}")
  set(_tl_qm ${TL_QT_TRANSLATIONS_DIR}/qtbase_${_tl_language}.qm)
  if(NOT EXISTS ${_tl_qm})
    message(FATAL_ERROR "Qt's catalogue ${_tl_qm} is missing "
                        "(Debian package qttranslations5-l10n; script/bootstrap installs it)")
  endif()
  file(COPY ${_tl_qm} DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  install(FILES ${_tl_qm} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  list(APPEND _tl_qt_catalogues ${_tl_qm})
endforeach()
# The catalogues must be those of the Qt version in use: where dpkg can tell
# which Qt they belong to, another version is refused.
find_program(TL_DPKG_QUERY dpkg-query)
if(TL_DPKG_QUERY AND _tl_qt_catalogues)
  list(GET _tl_qt_catalogues 0 _tl_qm)
  execute_process(COMMAND ${TL_DPKG_QUERY} -S ${_tl_qm}
    OUTPUT_VARIABLE _tl_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" _tl_owner "${_tl_owner}")
  if(_tl_owner)
    execute_process(COMMAND ${TL_DPKG_QUERY} -W -f=\${Version} ${_tl_owner}
      OUTPUT_VARIABLE _tl_owner_version ERROR_QUIET)
    # The upstream part: no epoch, no Debian revision or repack suffix.
    string(REGEX REPLACE "^[0-9]+:" "" _tl_owner_version "${_tl_owner_version}")
    string(REGEX REPLACE "[-+~].*" "" _tl_owner_version "${_tl_owner_version}")
    if(NOT _tl_owner_version VERSION_EQUAL QT_VERSION)
      message(FATAL_ERROR "Qt's catalogues in ${TL_QT_TRANSLATIONS_DIR} are of Qt "
                          "${_tl_owner_version} (${_tl_owner}), the build uses Qt ${QT_VERSION}")
    endif()
  endif()
endif()
