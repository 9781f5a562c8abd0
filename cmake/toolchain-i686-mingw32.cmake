# Cross-building for 32-bit Windows (x86): the shipped creator and the menu program of x86 CDs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QBCD_MINGW_TRIPLET i686-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 toolchain")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32.cmake)
