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
