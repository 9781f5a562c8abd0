# The kit's tools as stand-ins that Wine runs, for the screenshots of a run (windows/wizard-under-wine.sh).
add_executable(kit_stand_in ${QBCD_SOURCE_DIR}/tests/support/win32/kit_stand_in.cpp)
target_link_libraries(kit_stand_in PRIVATE advapi32)
qbcd_strict(kit_stand_in)
