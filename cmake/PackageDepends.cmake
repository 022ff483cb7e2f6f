# Run by cpack once the package's files are staged, before the package is
# made: works the dependencies out from the staged programs with
# dpkg-shlibdeps, as cpack would, and raises the C library's entry to the
# floor the programs need without any symbol of it (CPACK_CALLINK_LIBC_FLOOR),
# so that the package names libc6 once, with the higher version. Without a
# floor it leaves the dependencies to cpack.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_CALLINK_LIBC_FLOOR)
  return()
endif()

find_program(CALLINK_SHLIBDEPS dpkg-shlibdeps REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()

# dpkg-shlibdeps wants a debian/control where it runs; a folder of its own
# keeps it out of what is packed.
string(RANDOM LENGTH 8 scratch_name)
set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps-${scratch_name}")
file(MAKE_DIRECTORY "${scratch}/debian")
file(WRITE "${scratch}/debian/control" "")
execute_process(COMMAND ${CALLINK_SHLIBDEPS} --ignore-missing-info -O ${programs}
  WORKING_DIRECTORY "${scratch}"
  OUTPUT_VARIABLE shlibdeps_output
  ERROR_VARIABLE shlibdeps_error
  RESULT_VARIABLE shlibdeps_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${scratch}")
if(NOT shlibdeps_result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${shlibdeps_error}")
endif()

string(REGEX REPLACE "^.*Depends=" "" found "${shlibdeps_output}")
string(REPLACE ", " ";" found "${found}")
set(depends "")
set(named_libc FALSE)
foreach(entry IN LISTS found)
  if(entry MATCHES "^libc6 \\(>= ([^)]+)\\)$")
    set(named_libc TRUE)
    if(CMAKE_MATCH_1 VERSION_LESS CPACK_CALLINK_LIBC_FLOOR)
      set(entry "libc6 (>= ${CPACK_CALLINK_LIBC_FLOOR})")
    endif()
  endif()
  list(APPEND depends "${entry}")
endforeach()
if(NOT named_libc)
  list(APPEND depends "libc6 (>= ${CPACK_CALLINK_LIBC_FLOOR})")
endif()
list(JOIN depends ", " depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
