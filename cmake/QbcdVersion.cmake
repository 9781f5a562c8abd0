# QBCD_VERSION: the product's version, read from the top-level project(), so that the cross-built
# projects (the Windows build, the menu program, the sample programs) carry the same one. Include it
# before project().
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt qbcd_project_line REGEX "^project\\(QuarnyBootCD VERSION ")
string(REGEX MATCH "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)" qbcd_version_match "${qbcd_project_line}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "The top-level CMakeLists.txt has no 'project(QuarnyBootCD VERSION x.y.z': no version to carry.")
endif()
set(QBCD_VERSION ${CMAKE_MATCH_1})
