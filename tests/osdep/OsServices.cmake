# Rules for the tests of the operating-system services: the examples folder
# for the settings-file test, and two tiny loadable modules for the
# shared-library tests (loaded by path with a real dlopen).
target_compile_definitions(osdep_tests PRIVATE
  TL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

foreach(module tl_test_module_a tl_test_module_b)
  add_library(${module} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/osdep/modules/${module}.cpp)
  set_target_properties(${module} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)
endforeach()
add_dependencies(osdep_tests tl_test_module_a tl_test_module_b)
target_compile_definitions(osdep_tests PRIVATE
  TL_TEST_MODULE_DIR="${CMAKE_BINARY_DIR}/test-modules")
