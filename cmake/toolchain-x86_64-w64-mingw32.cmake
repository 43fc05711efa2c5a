# 64-bit Windows, cross-built with Debian's g++-mingw-w64-x86-64 and a static
# runtime and the POSIX thread model (GoogleTest needs std::mutex); the
# binaries run under wine in a 64-bit prefix of their own (a prefix made for
# 32-bit programs cannot start 64-bit ones). CI makes the prefix first:
#   WINEARCH=win64 WINEPREFIX=DIR wineboot --init
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(DEFINED ENV{STARTOFFSET_WINE64_PREFIX})
  set(startoffset_wine64_prefix "$ENV{STARTOFFSET_WINE64_PREFIX}")
else()
  set(startoffset_wine64_prefix "$ENV{HOME}/.wine64")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEARCH=win64 WINEPREFIX=${startoffset_wine64_prefix} wine)
