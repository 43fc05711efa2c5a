# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# 32-bit Windows, cross-built with Debian's g++-mingw-w64-i686 (POSIX
# threads) and a static runtime; the binaries run under wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(startoffset_triplet i686-w64-mingw32)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
include(${CMAKE_CURRENT_LIST_DIR}/cross_mingw.cmake)
