# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The startoffset authors
# Linux riscv64, cross-built with Debian's g++-riscv64-linux-gnu; the
# binaries run under qemu-user. Every floating-point operation there gives
# the canonical positive NaN, so a NaN's sign and payload survive only in
# bit-level code.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(startoffset_triplet riscv64-linux-gnu)
set(startoffset_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
