# The time value once more, built on the two-word 128-bit form instead of the
# compiler's, so that both forms pass the same tests on every compiler.
if(WIN32)
  set(TL_ABSTIME_CLOCK ${PROJECT_SOURCE_DIR}/osdep/win32/clock.cpp)
else()
  set(TL_ABSTIME_CLOCK ${PROJECT_SOURCE_DIR}/osdep/posix/clock.cpp)
endif()
add_executable(abstime_portable_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/osdep/AbsTimeTest.cpp
  ${PROJECT_SOURCE_DIR}/osdep/AbsTime.cpp
  ${TL_ABSTIME_CLOCK})
target_compile_definitions(abstime_portable_tests PRIVATE KESTREL_PORTABLE_UINT128 KESTREL_STATIC_DEFINE)
target_include_directories(abstime_portable_tests PRIVATE
  ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(abstime_portable_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(abstime_portable_tests TEST_PREFIX "portable." DISCOVERY_MODE PRE_TEST)
