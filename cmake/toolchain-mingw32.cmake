# Cross-building for Windows with a MinGW-w64 toolchain; the architecture's toolchain file sets
# QBCD_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR, then includes this one. Programs link their C and
# C++ runtimes statically, so they need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${QBCD_MINGW_TRIPLET}-gcc-posix ${QBCD_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QBCD_MINGW_TRIPLET}-g++-posix ${QBCD_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QBCD_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${QBCD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Cross-built test programs run under Wine. The `wine` command picks the 32-bit loader whenever
# wine32 is installed, which cannot start 64-bit programs on a kernel without 32-bit support, so a
# 64-bit build names the 64-bit loader itself.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(QBCD_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QBCD_WINE NAMES wine64 wine)
else()
  find_program(QBCD_WINE NAMES wine)
endif()
if(QBCD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QBCD_WINE})
endif()
