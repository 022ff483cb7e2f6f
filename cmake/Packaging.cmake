# Man pages, the copyright file and the changelog, the Debian package of both
# programs, and the test of that package.

# The man pages go in compressed, as Debian keeps them, when gzip is at hand.
find_program(CALLINK_GZIP gzip)
set(CALLINK_MAN_FILES "")
foreach(page IN ITEMS callink.1 callinkd.1)
  set(template ${PROJECT_SOURCE_DIR}/man/${page})
  set(source ${PROJECT_BINARY_DIR}/man/source/${page})
  # The version in the page header is the project's.
  configure_file(${template} ${source} @ONLY)
  if(CALLINK_GZIP)
    set(plain ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${plain}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
      COMMAND ${CALLINK_GZIP} -9nf ${plain}
      DEPENDS ${source}
      COMMENT "Compressing man page ${page}"
      VERBATIM)
    list(APPEND CALLINK_MAN_FILES ${plain}.gz)
  else()
    list(APPEND CALLINK_MAN_FILES ${source})
  endif()
endforeach()
add_custom_target(callink_man_pages ALL DEPENDS ${CALLINK_MAN_FILES})
install(FILES ${CALLINK_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Whoever ships the package: its Maintainer field, the copyright file's
# contact and the changelog's signature all come from here.
set(CALLINK_MAINTAINER "Callink authors <maintainers@callink.invalid>" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")

# The package's documentation: the copyright file in the machine-readable
# format and the changelog, compressed as Debian keeps changelogs.
set(CALLINK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/callink)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog
  @ONLY)
set(CALLINK_DOC_FILES ${PROJECT_BINARY_DIR}/doc/copyright)
if(CALLINK_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${CALLINK_GZIP} -9nkf ${PROJECT_BINARY_DIR}/doc/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(callink_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
  list(APPEND CALLINK_DOC_FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz)
else()
  list(APPEND CALLINK_DOC_FILES ${PROJECT_BINARY_DIR}/doc/changelog)
endif()
# The README goes beside them, compressed as Debian keeps documents of
# more than a few kilobytes, and the example after-call hook, as a file to
# copy (not to run in place).
if(CALLINK_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/README.md.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/README.md
    COMMAND ${CALLINK_GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/README.md
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Compressing the README"
    VERBATIM)
  add_custom_target(callink_readme ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/README.md.gz)
  list(APPEND CALLINK_DOC_FILES ${PROJECT_BINARY_DIR}/doc/README.md.gz)
else()
  list(APPEND CALLINK_DOC_FILES ${PROJECT_SOURCE_DIR}/README.md)
endif()
install(FILES ${CALLINK_DOC_FILES} DESTINATION ${CALLINK_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/hook.sh DESTINATION ${CALLINK_DOC_DIR}/examples
  RENAME callink-hook.sh)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME callink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Callink authors")
set(CPACK_PACKAGE_CONTACT "${CALLINK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CALLINK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "last-caller link between a Maximus BBS and the Mcmail mailer")
set(CPACK_PACKAGE_DESCRIPTION
  "After every call the board runs callink (base edition) or callinkd (German
edition) with its task number. The program reads the last caller's name,
city, alias and phone from the task's Maximus last-user file, shows them,
and appends one fixed 202-byte info record to the task's Mcmail info file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are always worked out from the programs by
# dpkg-shlibdeps; the check refuses to make a package without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Packed relocations need a C library that reads them (2.36 on), which the
# program asks for by a version of no symbol, one dpkg-shlibdeps does not see.
# The floor raises the libc6 entry dpkg-shlibdeps gives, once the programs
# are staged (cmake/PackageDepends.cmake), so that libc6 is named once.
if(CALLINK_HAVE_PACKED_RELOCATIONS AND NOT CALLINK_STATIC)
  set(CPACK_CALLINK_LIBC_FLOOR 2.36)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageCheck.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake)
include(CPack)

# The package test builds the package, unpacks it into a scratch root and
# runs the unpacked program once. It runs alone: cpack first brings the build
# tree up to date, which must not relink a program that another test runs.
find_program(CALLINK_DPKG dpkg)
find_program(CALLINK_DPKG_DEB dpkg-deb)
find_program(CALLINK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CALLINK_BUILD_TESTS AND CALLINK_DPKG AND CALLINK_DPKG_DEB AND CALLINK_DPKG_SHLIBDEPS
   AND EXISTS "${CMAKE_CPACK_COMMAND}")
  enable_testing()
  add_test(NAME package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package_test.sh
      ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(package PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endif()
