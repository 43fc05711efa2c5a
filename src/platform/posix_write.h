// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Writing to a POSIX file descriptor without buffering (used only by the
// POSIX platform files).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace startoffset {

// Writes all bytes, retrying short and interrupted writes; the rest of the
// bytes are dropped when a call fails. False when a call failed.
inline bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace startoffset
