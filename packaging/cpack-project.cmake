# Read by cpack before it installs what it packages.  For the Debian package:
# refuses to go on without a maintainer, and writes the Debian changelog
# (naming that maintainer) where the installation takes it from.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(CPACK_DEBIAN_PACKAGE_MAINTAINER)
    set(EXPCODES_DEB_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
  else()
    set(EXPCODES_DEB_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  endif()
  if(NOT EXPCODES_DEB_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR
      "The Debian package needs its maintainer as \"Name <address>\", not "
      "\"${EXPCODES_DEB_MAINTAINER}\": configure with -DEXPCODES_MAINTAINER=\"Name <address>\" "
      "(or set DEBFULLNAME and DEBEMAIL before the first configure), or run "
      "cpack -D CPACK_PACKAGE_CONTACT=\"Name <address>\".")
  endif()
  set(EXPCODES_DEB_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
  get_filename_component(changelog_dir "${CPACK_EXPCODES_CHANGELOG}" DIRECTORY)
  file(MAKE_DIRECTORY "${changelog_dir}")
  configure_file("${CPACK_EXPCODES_CHANGELOG_IN}" "${changelog_dir}/changelog.Debian" @ONLY)
  execute_process(COMMAND gzip -9nf "${changelog_dir}/changelog.Debian" RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "cannot compress ${changelog_dir}/changelog.Debian")
  endif()
endif()
