# SPDX-License-Identifier: MIT
# Copies the mingw-w64 run-time DLLs (libstdc++, libgcc's unwinder and
# winpthread) into the folder that holds the programs and kestrel.dll, so
# that every program there starts under Wine (or on Windows) without a search
# path, and installs them into bin/ with the library (component runtime).
# See cmake/toolchain-mingw32.cmake for why they are not linked statically.
if(NOT (WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  return()
endif()

set(_tl_runtime_names libstdc++-6.dll libwinpthread-1.dll)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND _tl_runtime_names libgcc_s_dw2-1.dll)
else()
  list(APPEND _tl_runtime_names libgcc_s_seh-1.dll)
endif()

foreach(_tl_name ${_tl_runtime_names})
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_tl_name}
    OUTPUT_VARIABLE _tl_path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_tl_path}" OR NOT EXISTS "${_tl_path}")
    message(FATAL_ERROR "mingw run-time DLL ${_tl_name} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY "${_tl_path}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  install(FILES "${_tl_path}" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endforeach()
