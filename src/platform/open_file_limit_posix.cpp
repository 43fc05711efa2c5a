// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <sys/resource.h>

#include <cstdint>

#include "platform/open_file_limit.h"

namespace startoffset {

std::size_t open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur < SIZE_MAX ? static_cast<std::size_t>(limit.rlim_cur) : SIZE_MAX;
}

std::size_t open_descriptor_count(std::size_t below) {
  std::size_t count = 0;
  for (std::size_t fd = 0; fd < below && fd < 65536; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++count;
  }
  return count;
}

}  // namespace startoffset
