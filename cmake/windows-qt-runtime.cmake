# SPDX-License-Identifier: MIT
# Copies the Qt DLLs and the plug-in folders that the Windows programs need
# into the folder that holds them (platforms/ with the windows, offscreen and
# minimal platform plug-ins, styles/ with the windowsvista style; QtTest only
# where the tests are built), so that every program there starts under Wine
# (or on Windows) without a search path or a qt.conf. Taken from the imported
# targets of the Qt in use.
if(NOT WIN32)
  return()
endif()

function(_tl_copy_qt_target target destination)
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
  file(COPY "${_tl_file}" DESTINATION "${destination}")
endfunction()

set(_tl_qt Qt${QT_VERSION_MAJOR})
set(_tl_modules Core Gui Widgets)
if(TL_BUILD_TESTS)
  list(APPEND _tl_modules Test)
endif()
foreach(_tl_module ${_tl_modules})
  _tl_copy_qt_target(${_tl_qt}::${_tl_module} "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endforeach()
foreach(_tl_plugin QWindowsIntegrationPlugin QOffscreenIntegrationPlugin QMinimalIntegrationPlugin)
  _tl_copy_qt_target(${_tl_qt}::${_tl_plugin} "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms")
endforeach()
_tl_copy_qt_target(${_tl_qt}::QWindowsVistaStylePlugin "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles")
