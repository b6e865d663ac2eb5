# SPDX-License-Identifier: MIT
# Checks a Windows module's export table: run as
#   cmake -DOBJDUMP=... -DMODULE=... -DEXPECTED=GetInterface -P windows-exports-check.cmake
# It fails unless the names of the table, as `objdump -p` prints them, are
# exactly the ones of EXPECTED (a list, in the table's order).
cmake_policy(VERSION 3.23)
foreach(_tl_variable OBJDUMP MODULE EXPECTED)
  if(NOT DEFINED ${_tl_variable})
    message(FATAL_ERROR "${_tl_variable} is not given")
  endif()
endforeach()
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
  OUTPUT_VARIABLE _tl_dump ERROR_VARIABLE _tl_error RESULT_VARIABLE _tl_status)
if(NOT _tl_status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed: ${_tl_error}")
endif()

# The names follow the line "[Ordinal/Name Pointer] Table", one a line as
# "\t[   0] Name", up to the first line of another form.
string(FIND "${_tl_dump}" "[Ordinal/Name Pointer] Table" _tl_at)
if(_tl_at LESS 0)
  message(FATAL_ERROR "${MODULE} has no export name table:\n${_tl_dump}")
endif()
string(SUBSTRING "${_tl_dump}" ${_tl_at} -1 _tl_table)
string(REPLACE "\n" ";" _tl_lines "${_tl_table}")
list(REMOVE_AT _tl_lines 0)
set(_tl_names)
foreach(_tl_line IN LISTS _tl_lines)
  if(NOT _tl_line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    break()
  endif()
  list(APPEND _tl_names "${CMAKE_MATCH_1}")
endforeach()
if(NOT _tl_names STREQUAL EXPECTED)
  list(LENGTH _tl_names _tl_count)
  message(STATUS "${MODULE} exports: ${_tl_names}")
  message(FATAL_ERROR "wrong export table: ${_tl_count} names, expected ${EXPECTED}")
endif()
message(STATUS "${MODULE} exports ${_tl_names}")
