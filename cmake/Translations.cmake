# SPDX-License-Identifier: MIT
# tl_add_translations(TARGET QM_DIR COMPONENT TS_FILE...): Qt's lrelease makes
# each .ts file into a .qm file in QM_DIR when TARGET is built (the target
# TARGET_lrelease), and the .qm files are installed into the page folder as
# part of COMPONENT. Qt 5 and Qt 6 name these steps differently.
function(tl_add_translations target qm_dir component)
  set(ts_files ${ARGN})
  set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${qm_dir})
  if(QT_VERSION_MAJOR EQUAL 6)
    qt_add_lrelease(${target} TS_FILES ${ts_files} QM_FILES_OUTPUT_VARIABLE qm_files)
  else()
    qt5_add_translation(qm_files ${ts_files})
    add_custom_target(${target}_lrelease DEPENDS ${qm_files})
    add_dependencies(${target} ${target}_lrelease)
  endif()
  install(FILES ${qm_files} DESTINATION ${TL_INSTALL_PAGEDIR} COMPONENT ${component})
endfunction()
