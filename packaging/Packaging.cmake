# What the packages hold and how CPack makes them; scripts/package runs CPack in the native
# build (the Debian package) and in the windows build (the zip).
include(GNUInstallDirs)

set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The Debian changelog names the version it was written for; a new project version needs its
# entry there before it can be packaged.
file(STRINGS ${PACKAGING_DIR}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^veltrask \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for ${PROJECT_VERSION}: add one")
endif()

set(CPACK_PACKAGE_NAME veltrask)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the veltrask developers")
set(CPACK_PACKAGE_CONTACT "veltrask developers <veltrask@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read out the configuration of Orv studio monitors on a serial port")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder with the three programs (the set window starts veltrask-cli.exe from its own
  # folder), the README (CR LF, for Notepad) and the license.
  install(TARGETS veltrask veltrask-set veltrask-cli RUNTIME DESTINATION .)
  configure_file(${PACKAGING_DIR}/README-windows.txt ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt COPYONLY)
  file(READ ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt license_text)
  string(REPLACE "\n" "\r\n" license_text "${license_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt "${license_text}")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME veltrask-${PROJECT_VERSION}-win64)
else()
  install(TARGETS veltrask-cli monitor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Man pages, gzipped without a time stamp as Debian wants them.
  set(man_pages)
  foreach(page veltrask-cli monitor-sim)
    configure_file(${PACKAGING_DIR}/${page}.1 ${CMAKE_BINARY_DIR}/packaging/${page}.1 @ONLY)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz
      COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/${page}.1
      DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}.1
      COMMENT "Compressing the man page of ${page}")
    list(APPEND man_pages ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9n -c ${PACKAGING_DIR}/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PACKAGING_DIR}/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(packaging_files ALL DEPENDS ${man_pages} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PACKAGING_DIR}/veltrask-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veltrask-cli)
  install(FILES ${PACKAGING_DIR}/copyright ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrask)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/scenarios/ DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrask/scenarios
          FILES_MATCHING PATTERN "*.conf")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
  # Lines of the extended description as Debian shows them, no longer than 80 columns.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "veltrask-cli switches an Orv active studio monitor on a serial port into its\n"
    "service modes, reads its identity (model, serial number, firmware versions)\n"
    "and its 49 parameters, and stores them in a plain-text log file.\n"
    "\n"
    "monitor-sim serves a simulated monitor, with scripted faults, on a\n"
    "pseudo-terminal, to try veltrask-cli without the hardware.")
endif()

include(CPack)
