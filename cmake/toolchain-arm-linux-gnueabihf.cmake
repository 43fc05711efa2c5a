# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Linux armhf (32-bit ARM, hard float), cross-built with Debian's
# g++-arm-linux-gnueabihf; the binaries run under qemu-user. There long
# double is a plain double.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(startoffset_triplet arm-linux-gnueabihf)
set(startoffset_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
