# The page's value text conversions are its one part without Qt. Where the
# page's own suites are not built (the Windows leg builds no Qt), their tests
# run here on their own, so that the Windows calls behind them (CompareStringA,
# _mbsnbcnt, setlocale, _snprintf) are built and exercised too.
if(NOT TL_WITH_QT)
  set(TL_PAGE_DIR ${PROJECT_SOURCE_DIR}/source/variable/dialog/plugins/initialvalue)
  add_executable(valuetext_tests
    ${PROJECT_SOURCE_DIR}/tests/variable/ValueTextTest.cpp
    ${TL_PAGE_DIR}/ValueText.cpp
    ${TL_PAGE_DIR}/CompareNoCase.cpp)
  target_link_libraries(valuetext_tests PRIVATE kestrel GTest::gtest GTest::gtest_main)
  gtest_discover_tests(valuetext_tests TEST_PREFIX "valuetext." DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120)
endif()
