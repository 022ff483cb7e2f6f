# Read by cpack before it makes a package: a package whose dependencies
# were not worked out from its programs would install without them.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(CALLINK_DPKG_SHLIBDEPS_AT_PACK dpkg-shlibdeps)
  find_program(CALLINK_FILE_AT_PACK file)
  if(NOT CALLINK_DPKG_SHLIBDEPS_AT_PACK OR NOT CALLINK_FILE_AT_PACK)
    message(FATAL_ERROR "dpkg-shlibdeps and file (Debian packages dpkg-dev and file) are "
      "needed to work out the package's dependencies")
  endif()
endif()
