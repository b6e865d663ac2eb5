# SPDX-License-Identifier: MIT
# Fails unless the module's dynamic symbol table defines exactly ENTRY. Run as
# a script:
#   cmake -DNM=<nm> -DMODULE=<file> -DENTRY=<name> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT names STREQUAL "${ENTRY}")
  message(FATAL_ERROR "expected only ${ENTRY} in the dynamic symbol table, found: ${names}")
endif()
message(STATUS "dynamic symbols of the module: ${names}")
