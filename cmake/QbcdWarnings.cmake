# Release builds of our programs for Linux: stack canaries, checked buffer functions, and a
# relocation table made read-only after loading. The Windows builds go without: mingw-w64 would
# need its stack-protector library shipped beside every program.
function(qbcd_harden target)
  if(WIN32)
    return()
  endif()
  # The checked functions need the optimizer; some compilers define the level by themselves.
  set(optimized $<IN_LIST:$<CONFIG>,Release;RelWithDebInfo;MinSizeRel>)
  target_compile_options(${target} PRIVATE -fstack-protector-strong $<${optimized}:-U_FORTIFY_SOURCE>
                                           $<${optimized}:-D_FORTIFY_SOURCE=2>)
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
endfunction()

# Strict warnings for our own targets only; third-party code keeps its own flags.
function(qbcd_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wcast-qual -Wundef
                                            -Werror)
  qbcd_harden(${target})
  # GCC 12 at -O3 reports string concatenations as overlapping copies (-Wrestrict) where none is;
  # GCC 13 no longer does. The warning stays on for every other compiler.
  target_compile_options(${target} PRIVATE
                         $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# A static library of one subsystem: every .cpp in the folder, headers reached as "folder/header.h"
# from the source root.
function(qbcd_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qbcd_strict(${name})
endfunction()

# A GoogleTest program registered with CTest; each test gets its own process through discovery.
function(qbcd_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qbcd_testsupport GTest::gtest GTest::gtest_main)
  qbcd_strict(${name})
  # The built programs and the source tree are compiled into the test support (qbcd_test::BinDir).
  # Test names come from the cases' own names, never from the bytes of a parameter.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
