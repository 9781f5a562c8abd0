# Common set-up of the projects that the main build runs with the i686-w64-mingw32 toolchain
# (menu/win32, samples/win32, windows): the language level, our warning helpers, and headers
# reached from the repository root as in the main build. Include it after setting QBCD_SOURCE_DIR.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
include(${CMAKE_CURRENT_LIST_DIR}/QbcdWarnings.cmake)
set(PROJECT_SOURCE_DIR ${QBCD_SOURCE_DIR})
