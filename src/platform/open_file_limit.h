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

// How many descriptors below `below` the process holds open now (the
// standard streams and whatever it has opened); 0 where there are none
// to count (Windows).
std::size_t open_descriptor_count(std::size_t below);

}  // namespace startoffset
