# Cross build for Windows with Debian's mingw-w64 (the POSIX-threads
# flavour, which has std::thread for the tests):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CALLINK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CALLINK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALLINK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CALLINK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CALLINK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
