# Cross-building for 32-bit Windows with the i686-w64-mingw32 toolchain. Programs link their C and
# C++ runtimes statically, so they need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QBCD_MINGW_TRIPLET i686-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 toolchain")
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

# Cross-built test programs run under Wine.
find_program(QBCD_WINE NAMES wine)
if(QBCD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QBCD_WINE})
endif()
