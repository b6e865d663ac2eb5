# SPDX-License-Identifier: MIT
# Where each part is installed, relative to the prefix, and the same layout in
# the build tree. Windows keeps the programs and DLLs of the build in one
# folder, where its loader looks for them.
include(GNUInstallDirs)

if(WIN32)
  # The host looks for its page beside itself, where the DLLs it needs are.
  set(TL_INSTALL_PAGEDIR ${CMAKE_INSTALL_BINDIR})
else()
  set(TL_INSTALL_PAGEDIR ${CMAKE_INSTALL_LIBDIR}/tessaline/dialog-pages)  # page modules
endif()
# tl-messagebox, in a folder of this major version, so that the helper of
# another libkestrel SONAME installs beside it.
set(TL_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/tessaline/kestrel${PROJECT_VERSION_MAJOR})
set(TL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tessaline)        # the one include root
set(TL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrel)
if(WIN32)
  # The Windows release is a folder of its own.
  set(TL_INSTALL_DOCDIR_DEFAULT ${CMAKE_INSTALL_DATAROOTDIR}/doc)
else()
  set(TL_INSTALL_DOCDIR_DEFAULT ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaline)
endif()
set(TL_INSTALL_DOCDIR ${TL_INSTALL_DOCDIR_DEFAULT}
    CACHE STRING "Folder of the settings example, relative to the prefix")

set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
else()
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
endif()

# Paths from one installed folder to another, for files that find each other
# relative to their own location (so a moved prefix keeps working).
file(RELATIVE_PATH TL_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH TL_BIN_TO_PAGES /${CMAKE_INSTALL_BINDIR} /${TL_INSTALL_PAGEDIR})
file(RELATIVE_PATH TL_LIB_TO_HELPERS /${CMAKE_INSTALL_LIBDIR} /${TL_INSTALL_HELPERDIR})
file(RELATIVE_PATH TL_PAGES_TO_LIB /${TL_INSTALL_PAGEDIR} /${CMAKE_INSTALL_LIBDIR})

# Run paths: $ORIGIN-relative, computed from the links in the build tree;
# installed files that link libkestrel name its folder relative to their own.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
function(tl_install_rpath target to_lib)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  endif()
endfunction()
