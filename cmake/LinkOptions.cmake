# How the programs are linked for a release: every function and object in a
# section of its own and the unused ones dropped (a smaller program maps
# fewer pages at start), and in a dynamically linked program the relative
# relocations packed (DT_RELR), which the dynamic loader applies in a few
# hundred instructions instead of one entry at a time. The hardening of the
# build flags (PIE, RELRO, BIND_NOW) stays as it is.
include(CheckLinkerFlag)

option(CALLINK_LEAN_LINK "Drop unused code and pack relocations in Release builds" ON)
if(CALLINK_LEAN_LINK AND CMAKE_BUILD_TYPE STREQUAL "Release")
  foreach(target IN LISTS CALLINK_LIBRARIES ITEMS callink callinkd)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endforeach()
  target_link_options(callink PRIVATE LINKER:--gc-sections)
  target_link_options(callinkd PRIVATE LINKER:--gc-sections)
  if(NOT CALLINK_STATIC)
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" CALLINK_HAVE_PACKED_RELOCATIONS)
    if(CALLINK_HAVE_PACKED_RELOCATIONS)
      target_link_options(callink PRIVATE LINKER:-z,pack-relative-relocs)
      target_link_options(callinkd PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
  endif()
endif()
