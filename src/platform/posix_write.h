// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Writing to a POSIX file descriptor without buffering (used only by the
// POSIX platform files).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

// The system call that writes: ::write, or a test's in its place (a write
// that takes nothing cannot be had from a real descriptor).
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Writes all bytes, retrying short and interrupted writes; the rest of the
// bytes are dropped when a call fails. False when a call failed.
inline bool write_all(int fd, const char* bytes, std::size_t count, WriteCall call = ::write) {
  while (count > 0) {
    const ssize_t written = call(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// The same; nothing when every byte went out, else the system's reason. A
// write that took nothing without an error leaves errno as it was: that
// reason is an I/O error, not whatever errno held before.
inline std::optional<std::string> write_all_or_reason(int fd, std::string_view bytes,
                                                      WriteCall call = ::write) {
  errno = 0;
  if (write_all(fd, bytes.data(), bytes.size(), call)) return std::nullopt;
  const int error = errno != 0 ? errno : EIO;
  return std::string(std::strerror(error));  // NOLINT(concurrency-mt-unsafe): glibc's is safe
}

}  // namespace startoffset
