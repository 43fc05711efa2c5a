// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <cstdint>

#include "platform/open_file_limit.h"

namespace startoffset {

// The programs hold files by their handles, which have no limit of the
// kind that a POSIX descriptor table has.
std::size_t open_file_limit() { return SIZE_MAX; }

std::size_t open_descriptor_count(std::size_t /*below*/) { return 0; }

}  // namespace startoffset
