// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/open_file_limit.h"

namespace startoffset {

// Gives the soft limit from getrlimit; a failed call, RLIM_INFINITY and a value too large for
// size_t all become SIZE_MAX.
std::size_t open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur < SIZE_MAX ? static_cast<std::size_t>(limit.rlim_cur) : SIZE_MAX;
}

// Asked of the system a thousand descriptors at a time: poll marks each
// number that is not open (POLLNVAL) and waits for nothing, where one call
// a number would cost thousands of calls under a high limit.
std::size_t open_descriptor_count(std::size_t below) {
  constexpr std::size_t at_once = 1024;
  std::array<pollfd, at_once> asked{};
  std::size_t count = 0;
  const std::size_t end = std::min<std::size_t>(below, 65536);
  for (std::size_t first = 0; first < end; first += at_once) {
    const std::size_t size = std::min(at_once, end - first);
    for (std::size_t i = 0; i < size; ++i) asked[i] = {static_cast<int>(first + i), 0, 0};
    int ready = -1;
    do {
      ready = ::poll(asked.data(), static_cast<nfds_t>(size), 0);
    } while (ready < 0 && errno == EINTR);
    for (std::size_t i = 0; i < size; ++i) {
      // A number poll could not look at is looked at by itself.
      const bool open = ready >= 0 ? (asked[i].revents & POLLNVAL) == 0
                                   : ::fcntl(asked[i].fd, F_GETFD) >= 0;
      if (open) ++count;
    }
  }
  return count;
}

}  // namespace startoffset
