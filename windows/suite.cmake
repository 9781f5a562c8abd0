# Hook of the main build (option QBCD_BUILD_WINDOWS_SUITE): the Windows build in windows/ as an
# external cross build, and its Wine run as one test. CI runs windows/build-and-test.sh instead.
include(ExternalProject)
set(QBCD_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows_suite
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/windows
  BINARY_DIR ${QBCD_WINDOWS_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-i686-mingw32.cmake
             -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
if(QBCD_BUILD_TESTS)
  add_test(NAME WindowsSuite.UnderWine
           COMMAND ${PROJECT_SOURCE_DIR}/windows/run-wine-tests.sh ${QBCD_WINDOWS_BINARY_DIR}/bin)
  set_tests_properties(WindowsSuite.UnderWine PROPERTIES TIMEOUT 1800 LABELS "wine" SKIP_RETURN_CODE 77)
endif()
