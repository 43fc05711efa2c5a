# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Shared by the Linux toolchain files, which set startoffset_triplet (the
# GNU triplet of Debian's cross compiler), CMAKE_SYSTEM_PROCESSOR and
# startoffset_qemu (the qemu-user program) first. The binaries run under
# qemu-user with the cross libraries of /usr/TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${startoffset_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${startoffset_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${startoffset_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${startoffset_qemu} -L /usr/${startoffset_triplet})
