# How the programs are linked for a release: every function and object in a
# section of its own and the unused ones dropped (a smaller program maps
# fewer pages at start), and in a dynamically linked program the relative
# relocations packed (DT_RELR), which the dynamic loader applies in a few
# hundred instructions instead of one entry at a time. The hardening of the
# build flags (PIE, RELRO, BIND_NOW) stays as it is.
#
# A static program is linked by lld where it is installed, with the code a
# run executes (cmake/hot-code.txt, written by bench/hot-code) laid out side
# by side: a run then faults in a few 64 KB windows of the program's file
# instead of nearly all of them. Without lld the default linker lays the
# code out as it comes; the programs are the same either way.
include(CheckLinkerFlag)

option(CALLINK_LEAN_LINK "Drop unused code and pack relocations in Release builds" ON)
option(CALLINK_ORDER_HOT_CODE "Lay out a static Release build's code for a run (with lld)" ON)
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
  if(CALLINK_STATIC AND CALLINK_ORDER_HOT_CODE AND NOT WIN32)
    check_linker_flag(CXX "-fuse-ld=lld" CALLINK_HAVE_LLD)
    if(CALLINK_HAVE_LLD)
      set(CALLINK_HOT_CODE ${PROJECT_SOURCE_DIR}/cmake/hot-code.txt)
      foreach(program IN ITEMS callink callinkd)
        target_link_options(${program} PRIVATE -fuse-ld=lld
          LINKER:--symbol-ordering-file=${CALLINK_HOT_CODE} LINKER:--no-warn-symbol-ordering)
        set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${CALLINK_HOT_CODE})
      endforeach()
    else()
      message(STATUS "lld not found: the programs' code is laid out as it comes")
    endif()
  endif()
endif()
