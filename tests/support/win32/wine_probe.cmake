# The Wine checks' probe program, built by each cross-built project that a Wine check runs from.
add_executable(wine_probe ${QBCD_SOURCE_DIR}/tests/support/win32/wine_probe.cpp)
qbcd_strict(wine_probe)
