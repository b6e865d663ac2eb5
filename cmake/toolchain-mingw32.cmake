# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with the mingw-w64 compilers of the posix
# thread model (the win32 model lacks std::mutex and std::thread, which
# GoogleTest and the library's tests need). Programs built here run under
# Wine through CMake's cross-compiling emulator, so ctest drives them.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
#
# Set TL_MINGW_TRIPLE=x86_64-w64-mingw32 for the 64-bit fallback.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

if(NOT TL_MINGW_TRIPLE)
  set(TL_MINGW_TRIPLE i686-w64-mingw32)
endif()
if(TL_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${TL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TL_MINGW_TRIPLE}-windres)

# Floating point in SSE2 registers, as on every 64-bit build: the 32-bit
# default (x87, 80-bit intermediates) rounds differently, so a double result
# could depend on where the compiler spills a register.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${TL_MINGW_TRIPLE})
# Qt cross-built for this target (script/bootstrap-windows-qt) is a root of
# its own; its CMake package runs the host tools (moc) from the same folder.
if(TL_WINDOWS_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TL_WINDOWS_QT_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries (libstdc++, libgcc's unwinder,
# winpthread) are linked as DLLs and copied beside the programs
# (cmake/mingw-runtime.cmake). They are not linked statically: with the
# 32-bit DWARF-2 unwinder every module that links libgcc statically keeps its
# own table of unwind frames, and an exception thrown inside kestrel.dll then
# cannot travel through the caller's frames (the program terminates). One
# shared unwinder and one libstdc++ serve every module of the process.

# Run test programs (and GoogleTest's discovery) under Wine, through a small
# wrapper that runs a program once more when Wine itself crashed on the way
# out (see cmake/wine-run).
find_program(TL_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${TL_WINE})
