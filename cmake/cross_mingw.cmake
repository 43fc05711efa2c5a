# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Shared by the Windows toolchain files, which set startoffset_triplet (the
# MinGW-w64 triplet), CMAKE_SYSTEM_PROCESSOR and CMAKE_CROSSCOMPILING_EMULATOR
# first. The POSIX thread model of Debian's MinGW-w64 compilers (GoogleTest
# needs std::mutex); the project links the runtime statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${startoffset_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${startoffset_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${startoffset_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${startoffset_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
