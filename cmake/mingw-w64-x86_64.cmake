# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# which std::thread and GoogleTest need):
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Builds the core layers, their tests and the console probe; the Qt window
# and the benchmarks stay out. Tests run under Wine through ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so an .exe runs under Wine (or
# on a bare Windows) without the toolchain's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(OSTREL_BUILD_WINDOW OFF CACHE BOOL "The Qt window is built natively on Windows")
set(OSTREL_BUILD_BENCH OFF CACHE BOOL "Benchmarks run on the build machine")

find_program(OSTREL_WINE NAMES wine wine64)
if(OSTREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREL_WINE})
endif()
