# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The startoffset authors
# Linux ppc64el (64-bit POWER, little-endian), cross-built with Debian's
# g++-powerpc64le-linux-gnu; the binaries run under qemu-user. There long
# double is IBM double-double, not the x87 format.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(startoffset_triplet powerpc64le-linux-gnu)
set(startoffset_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
