# The Initial Value page's suites, run offscreen.
if(TL_WITH_QT)
  set(TL_VARIABLE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

  # Editors and value texts, in-process.
  add_executable(initialvalue_editor_tests
    ${TL_VARIABLE_TEST_DIR}/QtTestMain.cpp
    ${TL_VARIABLE_TEST_DIR}/ValueTextTest.cpp
    ${TL_VARIABLE_TEST_DIR}/PaneTest.cpp
    ${TL_VARIABLE_TEST_DIR}/HexSpinBoxTest.cpp)
  target_link_libraries(initialvalue_editor_tests PRIVATE
    initialvalue_editors Qt${QT_VERSION_MAJOR}::Test GTest::gtest)
  gtest_discover_tests(initialvalue_editor_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The page's paths: once with the page linked in, once through the built
# module loaded with dlopen by the host's own classes.
if(TL_WITH_QT AND TARGET initialvalue AND TARGET tlhost_core)
  add_executable(initialvalue_page_tests
    ${TL_VARIABLE_TEST_DIR}/QtTestMain.cpp
    ${TL_VARIABLE_TEST_DIR}/PageHarness.cpp
    ${TL_VARIABLE_TEST_DIR}/PageTest.cpp
    ${PROJECT_SOURCE_DIR}/source/variable/dialog/plugins/initialvalue/GetInterface.cpp)
  target_link_libraries(initialvalue_page_tests PRIVATE
    initialvalue_objects initialvalue_editors tlhost_core GTest::gtest)
  gtest_discover_tests(initialvalue_page_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_PREFIX "linked." PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

  add_executable(initialvalue_module_tests
    ${TL_VARIABLE_TEST_DIR}/QtTestMain.cpp
    ${TL_VARIABLE_TEST_DIR}/PageHarness.cpp
    ${TL_VARIABLE_TEST_DIR}/PageTest.cpp
    ${TL_VARIABLE_TEST_DIR}/ModuleTest.cpp
    ${TL_VARIABLE_TEST_DIR}/HostDialogTest.cpp)
  target_compile_definitions(initialvalue_module_tests PRIVATE
    TL_PAGE_FROM_MODULE
    TL_INITIALVALUE_MODULE="$<TARGET_FILE:initialvalue>"
    TL_NM="${CMAKE_NM}")
  target_link_libraries(initialvalue_module_tests PRIVATE tlhost_core GTest::gtest)
  add_dependencies(initialvalue_module_tests initialvalue)
  gtest_discover_tests(initialvalue_module_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_PREFIX "module." PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The stand-in host as a user drives it from the command line: apply a value,
# then start again and find it saved in the variable file.
if(TL_WITH_QT AND TARGET tlhost AND TARGET initialvalue)
  add_test(NAME host.AppliedValueSurvivesARestart
    COMMAND sh -c "set -e
      file=\"$1/host-restart.json\"
      cp \"$2\" \"$file\"
      \"$3\" --type 7 --value 0x000000FF --apply \"$file\" >/dev/null
      \"$3\" --print \"$file\""
      sh ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/host/sample-variable.json $<TARGET_FILE:tlhost>)
  set_tests_properties(host.AppliedValueSurvivesARestart PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    PASS_REGULAR_EXPRESSION "Initial Value:Value: \"255\"\nInitial Value feature: enabled")
  add_test(NAME host.RefusesABrokenVariableFile
    COMMAND $<TARGET_FILE:tlhost> --print ${TL_VARIABLE_TEST_DIR}/broken-variable.json)
  set_tests_properties(host.RefusesABrokenVariableFile PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    PASS_REGULAR_EXPRESSION "broken-variable.json: \"dataType\" must be a whole number")
endif()
