# The cross-module proof: a small loadable module linked to kestrel, which the
# osdep suite loads at run time, and a check of the module's exported symbols.
add_library(kestrel_boundary_module MODULE ${CMAKE_CURRENT_LIST_DIR}/boundary/BoundaryModule.cpp)
target_link_libraries(kestrel_boundary_module PRIVATE kestrel)
target_include_directories(kestrel_boundary_module PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(osdep_tests kestrel_boundary_module)
# Windows finds the module by name beside the test program; elsewhere by path.
if(WIN32)
  target_compile_definitions(osdep_tests PRIVATE
    TL_BOUNDARY_MODULE="$<TARGET_FILE_NAME:kestrel_boundary_module>")
else()
  target_compile_definitions(osdep_tests PRIVATE
    TL_BOUNDARY_MODULE="$<TARGET_FILE:kestrel_boundary_module>")
endif()
target_link_libraries(osdep_tests PRIVATE ${CMAKE_DL_LIBS})

if(NOT WIN32 AND CMAKE_NM)
  add_test(NAME BoundaryModuleExportsOnlyItsEntryPoint
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:kestrel_boundary_module>
            -DENTRY=KestrelBoundaryEntry -P ${CMAKE_CURRENT_LIST_DIR}/boundary/CheckExports.cmake.in)
endif()
