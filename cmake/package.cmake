# What an installation holds, and the Debian package CPack makes of it
# (`make package`, scripts/make-package.sh):
#
#   /usr/bin/tamselwin                         the program, stripped
#   /usr/bin/tamselwin-report                  the yield report, stripped
#   /usr/share/man/man1/tamselwin.1.gz         docs/tamselwin.1
#   /usr/share/man/man1/tamselwin-report.1.gz  docs/tamselwin-report.1
#   /usr/share/doc/tamselwin/README.md         with the pictures it shows, without
#                                              the parts marked tree-only (building,
#                                              `make demo`: the package has no tree)
#   /usr/share/doc/tamselwin/machine.md        the simulated machine file
#   /usr/share/doc/tamselwin/records.md        the records and their JSON Schema
#   /usr/share/doc/tamselwin/records.schema.json
#   /usr/share/doc/tamselwin/copyright         packaging/copyright
#   /usr/share/doc/tamselwin/changelog.gz      packaging/changelog
#
# The version is the program's own (cmake/program_version.cmake); the
# dependencies are computed from the program's shared libraries. A package of
# a build that carries the stand-in image says so in its file name and its
# description.

include(GNUInstallDirs)

set(TAMSEL_PACKAGE_MAINTAINER "TamselWin developers <tamselwin-dev@example.org>"
    CACHE STRING "The Debian package's Maintainer field")

install(TARGETS tamselwin tamselwin-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants the man page and the change log compressed at the highest
# level, without a time stamp (so the package is reproducible).
find_program(TAMSEL_GZIP gzip REQUIRED)
set(tamsel_packed_dir ${CMAKE_BINARY_DIR}/packed)
set(tamsel_packed "")
foreach(source IN ITEMS docs/tamselwin.1 docs/tamselwin-report.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${tamsel_packed_dir}/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tamsel_packed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${copy}
    COMMAND ${TAMSEL_GZIP} -9 -n -f ${copy}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND tamsel_packed ${copy}.gz)
endforeach()

# The README without what needs the source tree (cmake/package_readme.cmake).
set(tamsel_package_readme ${tamsel_packed_dir}/README.md)
add_custom_command(
  OUTPUT ${tamsel_package_readme}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/README.md -DOUTPUT=${tamsel_package_readme} -P
          ${CMAKE_SOURCE_DIR}/cmake/package_readme.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/package_readme.cmake
  COMMENT "Leaving the source tree's parts out of the package's README"
  VERBATIM)
list(APPEND tamsel_packed ${tamsel_package_readme})
add_custom_target(tamsel_packed_docs ALL DEPENDS ${tamsel_packed})

set(tamsel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tamselwin)
install(FILES ${tamsel_packed_dir}/tamselwin.1.gz ${tamsel_packed_dir}/tamselwin-report.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tamsel_package_readme} docs/machine.md docs/records.md docs/records.schema.json
              packaging/copyright ${tamsel_packed_dir}/changelog.gz
        DESTINATION ${tamsel_doc_dir})
install(FILES docs/window-after-run.png docs/win32-window-after-run.png docs/records-report.png
        DESTINATION ${tamsel_doc_dir}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamselwin)
set(CPACK_PACKAGE_VERSION ${TAMSEL_VERSION})
set(CPACK_PACKAGE_VENDOR "TamselWin developers")
set(CPACK_PACKAGE_CONTACT ${TAMSEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mass-production flash tool for QOR583x/QOR584x SATA controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "TamselWin rewrites the SPI flash firmware of QOR583x/QOR584x PCIe SATA
controllers on a production line. One start finds up to sixteen
controllers, identifies each flash chip, then erases, programs and
verifies the firmware on every controller found, without asking, and
leaves a daily production log, a history and a Pass/Fail verdict.
tamselwin-report turns the stations' records into one self-contained
HTML yield report.
On real hardware it needs root. With TAMSEL_SIM it runs against a
simulated machine instead, for dry runs, training and tests.")
if(tamsel_image_kind STREQUAL "kStandIn")
  string(APPEND CPACK_PACKAGE_DESCRIPTION_SUMMARY " (stand-in image)")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
.
This package carries the generated stand-in firmware image, not firmware
for a real controller: the program refuses to write it to real hardware.
A package for the line is built with TAMSEL_BLOB_DIR naming the real image.")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(tamsel_image_kind STREQUAL "kStandIn")
  find_program(TAMSEL_DPKG dpkg REQUIRED)
  execute_process(COMMAND ${TAMSEL_DPKG} --print-architecture OUTPUT_VARIABLE tamsel_deb_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_FILE_NAME "tamselwin_${TAMSEL_VERSION}_${tamsel_deb_architecture}-stand-in-image.deb")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAMSEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
