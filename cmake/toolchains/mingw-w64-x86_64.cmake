# Cross-builds both programs as native 64-bit Windows console programs with
# Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: GCC 12, the POSIX thread
# model, which C++20's <thread> and <mutex> need):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#   cmake --build build-win
# Where Wine is installed, tests and test discovery run the .exe files
# under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TONARI_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TONARI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TONARI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TONARI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TONARI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TONARI_WINE NAMES wine64 wine)
if(TONARI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TONARI_WINE})
endif()
