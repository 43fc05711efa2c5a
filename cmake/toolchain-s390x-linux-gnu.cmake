# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Linux s390x (64-bit, big-endian), cross-built with Debian's
# g++-s390x-linux-gnu; the binaries run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(startoffset_triplet s390x-linux-gnu)
set(startoffset_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
