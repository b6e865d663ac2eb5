# The event log reader's tests run the built program.
if(TARGET tl-eventlog)
  target_compile_definitions(osdep_tests PRIVATE TL_EVENTLOG_TOOL="$<TARGET_FILE:tl-eventlog>")
  add_dependencies(osdep_tests tl-eventlog)
endif()
