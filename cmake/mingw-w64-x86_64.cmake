# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# which std::thread and GoogleTest need):
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/mingw-qt.sh | tail -n 1)"
# The prefix holds Qt and SQLite built for the target; without one, add
# -DOSTREL_BUILD_WINDOW=OFF for the core layers, their tests and the probe.
# Tests run under Wine through ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)

# Package search is rooted: a prefix of the target's libraries is found only
# as a root of its own.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(OSTREL_BUILD_BENCH OFF CACHE BOOL "Benchmarks run on the build machine")

find_program(OSTREL_WINE NAMES wine wine64)
if(OSTREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREL_WINE})
endif()
