# Where an installation puts things (GNUInstallDirs): the programs a user starts in bin, the helper
# programs they start in libexec/quarnybootcd, their data in share/quarnybootcd. The programs reach
# the last two through paths relative to bin, so an installed tree can be moved anywhere.
include(GNUInstallDirs)
set(QBCD_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/quarnybootcd)
set(QBCD_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/quarnybootcd)
file(RELATIVE_PATH QBCD_DATA_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${QBCD_INSTALL_DATADIR})
file(RELATIVE_PATH QBCD_HELPERS_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QBCD_INSTALL_HELPERDIR})
