# Cross-builds lvlorder.exe, a native 64-bit Windows console program, with
# Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# or `cmake --preset windows`. The program is linked statically: it needs only
# the DLLs every Windows has. Where Wine is installed, the tests run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LVLORDER_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${LVLORDER_MINGW_PREFIX}-g++-posix ${LVLORDER_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${LVLORDER_MINGW_PREFIX}-gcc-posix ${LVLORDER_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${LVLORDER_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LVLORDER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit file offsets and sizes everywhere, and the wide-character Win32 API.
add_compile_definitions(_FILE_OFFSET_BITS=64 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# Nothing but the system's DLLs: the C++ run-time, libgcc and winpthread go in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine, where it is installed.
find_program(LVLORDER_WINE NAMES wine64 wine)
if(LVLORDER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LVLORDER_WINE})
endif()
