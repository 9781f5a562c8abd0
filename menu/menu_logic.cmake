# The menu program's portable logic, declared once for every build that needs it: the main build
# (its tests), the menu program's own cross project and the Windows build. QBCD_SOURCE_DIR is the
# repository root; the menu file reader (qbcd_menufile_reader) must be declared already.
qbcd_library(qbcd_menu_logic SOURCES ${QBCD_SOURCE_DIR}/menu/applications_menu.cpp DEPS qbcd_menufile_reader)
