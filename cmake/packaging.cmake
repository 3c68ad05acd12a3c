# What `cmake --install` puts where, and the Debian package that `cpack -G DEB`
# makes of it:
#   bin/                       expcodes, recutil, keycodes
#   libexec/expcodes/VUZOVARA  the reference spool (an installation's ZEKEXE
#                              may name this directory)
#   share/expcodes/sample/     the sample installation, its concepts loaded,
#                              its work directory tmp/: copy it to try the
#                              program
#   share/man/man1/            the manual pages
#   share/doc/expcodes/        copyright, and in the package the changelog
#   share/lintian/overrides/   what lintian is told of the sample's code
#                              page 850 files, and why
# and, with the browser gateway (cmake/web.cmake): sbin/expcodes-web,
# share/expcodes/web/, share/man/man8/expcodes-web.8, /etc/expcodes/web.conf,
# /etc/pam.d/expcodes-web and the systemd unit expcodes-web.service.
include(GNUInstallDirs)

set(EXPCODES_MAINTAINER_DEFAULT "")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(EXPCODES_MAINTAINER_DEFAULT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(EXPCODES_MAINTAINER "${EXPCODES_MAINTAINER_DEFAULT}" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\" (default: DEBFULLNAME and DEBEMAIL)")

install(TARGETS expcodes recutil keycodes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:vuzovara>
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/expcodes RENAME VUZOVARA)
# Stripped installs (cpack, cmake --install --strip) strip every program as
# Debian's tools do, the spool included, which install(TARGETS) would not
# strip under its other name.
set(installed_programs
  ${CMAKE_INSTALL_BINDIR}/expcodes ${CMAKE_INSTALL_BINDIR}/recutil ${CMAKE_INSTALL_BINDIR}/keycodes
  ${CMAKE_INSTALL_LIBEXECDIR}/expcodes/VUZOVARA)
if(EXPCODES_WEB)
  list(APPEND installed_programs ${CMAKE_INSTALL_SBINDIR}/expcodes-web)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${installed_programs})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${program}\")
      endif()
    endforeach()
  endif()")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME expcodes)

# The sample installation, made as scripts/make-installation.sh makes it for
# the tests, less its program directory (the spool is installed above).
set(sample_installation ${CMAKE_BINARY_DIR}/sample-installation)
file(GLOB_RECURSE sample_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sample/*)
add_custom_command(
  OUTPUT ${sample_installation}/DADES/TDespesa.dat
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make-installation.sh ${CMAKE_BINARY_DIR} ${sample_installation} > /dev/null
  DEPENDS recutil vuzovara ${sample_sources} ${CMAKE_SOURCE_DIR}/scripts/make-installation.sh
  COMMENT "Making the sample installation")
add_custom_target(sample_installation ALL DEPENDS ${sample_installation}/DADES/TDespesa.dat)
install(DIRECTORY ${sample_installation}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/expcodes/sample
        PATTERN bin EXCLUDE
        PATTERN .gitattributes EXCLUDE
        PATTERN *-lock EXCLUDE)

# Manual pages, compressed as Debian installs them.
foreach(page expcodes.1 recutil.1 keycodes.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page})
  list(APPEND manual_pages ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXPCODES_WEB)
  set(compressed ${CMAKE_BINARY_DIR}/man/expcodes-web.8.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/man/expcodes-web.8 > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/expcodes-web.8)
  add_custom_target(manual_page_web ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
  # The files under /etc are the administrator's: an upgrade keeps their
  # changes.
  string(REPLACE ";" "\n" conffiles "${EXPCODES_CONFFILES}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/debian/conffiles CONTENT "${conffiles}\n")
endif()

# The Debian package.  Its run-time dependencies are found by dpkg-shlibdeps
# from the libraries the programs load.  Its changelog names the maintainer,
# who may be given to cpack itself (-D CPACK_PACKAGE_CONTACT=...): it is
# written when the package is made (packaging/cpack-project.cmake), into the
# place the installation takes it from.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME expcodes)
set(CPACK_PACKAGE_CONTACT "${EXPCODES_MAINTAINER}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack-project.cmake)
set(CPACK_EXPCODES_CHANGELOG_IN ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in)
set(CPACK_EXPCODES_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        OPTIONAL)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "expense concepts listing of the business-management suite")
set(CPACK_PACKAGE_DESCRIPTION
  "expcodes shows the operator a form in a text terminal and, on request,\n"
  "prints the suite's table of expense concepts through the suite's print\n"
  "spool.  It reads the suite's configuration, form, language and record\n"
  "files byte for byte as the rest of the suite writes them (code page 850).\n"
  "Includes recutil (record files), keycodes (what a terminal's keys send),\n"
  "the reference spool VUZOVARA, a sample installation and expcodes-web,\n"
  "which serves the program to browsers (a systemd service, not enabled).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The spool's PDF is set in DejaVu Sans Mono, found through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# The PostgreSQL client library is loaded only by an installation that
# keeps its record files on a server, so dpkg-shlibdeps does not see it.
# The spool prints through lp (without it, listings go to a file) and shows
# listings on the screen through less when PAGER names no other pager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpq5, cups-client, less")
set(CPACK_STRIP_FILES ON)
if(EXPCODES_WEB)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
endif()
include(CPack)
