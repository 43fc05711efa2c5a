# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# 64-bit Windows, cross-built with Debian's g++-mingw-w64-x86-64 (POSIX
# threads) and a static runtime; the binaries run under wine in a 64-bit
# prefix of their own (a prefix made for 32-bit programs cannot start 64-bit
# ones): $STARTOFFSET_WINE64_PREFIX, or else ~/.wine64. Make it once with
#   WINEARCH=win64 WINEPREFIX=DIR wineboot --init
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(startoffset_triplet x86_64-w64-mingw32)
if(DEFINED ENV{STARTOFFSET_WINE64_PREFIX})
  set(startoffset_wine64_prefix "$ENV{STARTOFFSET_WINE64_PREFIX}")
else()
  set(startoffset_wine64_prefix "$ENV{HOME}/.wine64")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=win64 WINEPREFIX=${startoffset_wine64_prefix} wine)
include(${CMAKE_CURRENT_LIST_DIR}/cross_mingw.cmake)
