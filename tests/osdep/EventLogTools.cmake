# The event log reader's and the message-box helper's tests run the built
# programs.
if(TARGET tl-eventlog)
  target_compile_definitions(osdep_tests PRIVATE TL_EVENTLOG_TOOL="$<TARGET_FILE:tl-eventlog>")
  add_dependencies(osdep_tests tl-eventlog)
endif()
if(TARGET tl-messagebox)
  target_compile_definitions(osdep_tests PRIVATE TL_MESSAGEBOX_HELPER="$<TARGET_FILE:tl-messagebox>")
  add_dependencies(osdep_tests tl-messagebox)
endif()
