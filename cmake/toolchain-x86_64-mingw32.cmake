# Cross-building for 64-bit Windows (x86_64): the menu program of amd64 CDs, and the Windows checks
# that must run under wine64 where the kernel cannot start 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QBCD_MINGW_TRIPLET x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 toolchain")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32.cmake)
