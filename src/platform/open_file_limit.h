// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// How many files the process may hold open at once.
#pragma once

#include <cstddef>

namespace startoffset {

// The soft limit on open descriptors (ulimit -n): the lowest descriptor
// number that an open can no longer get. SIZE_MAX where the system sets no
// such limit, or none that the programs could reach (Windows' handles).
std::size_t open_file_limit();

}  // namespace startoffset
