# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Linux aarch64, cross-built with Debian's g++-aarch64-linux-gnu; the
# binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(startoffset_triplet aarch64-linux-gnu)
set(startoffset_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
