# Common set-up of the projects that the main build runs with a MinGW-w64 toolchain
# (menu/win32, samples/win32, windows): the language level, our warning helpers, and headers
# reached from the repository root as in the main build. Include it after setting QBCD_SOURCE_DIR.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
include(${CMAKE_CURRENT_LIST_DIR}/QbcdWarnings.cmake)
set(PROJECT_SOURCE_DIR ${QBCD_SOURCE_DIR})

# A program we ship: the 32-bit ones must start on Windows XP, so they bring their own GetTickCount64
# (KERNEL32 of XP has none); CI checks their import tables (scripts/check-imports.sh).
function(qbcd_shipped_program target)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    target_sources(${target} PRIVATE ${QBCD_SOURCE_DIR}/platform/win32/legacy/tick_count64.cpp)
  endif()
endfunction()
