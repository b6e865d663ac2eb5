# The settings-store checker's test runs the built program.
if(TARGET tl-regcheck)
  target_compile_definitions(osdep_tests PRIVATE TL_REGCHECK_TOOL="$<TARGET_FILE:tl-regcheck>")
  add_dependencies(osdep_tests tl-regcheck)
endif()
