// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PIPE_BUF is POSIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix_interrupt.h"
#include "platform/posix_write.h"
#include "platform/standard_streams.h"

namespace startoffset {
namespace {

// Turns a stream into its descriptor, on which the functions below query the terminal or write
// without buffering.
int descriptor(StandardStream stream) {
  return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

// One look at the descriptor: a terminal is a character device, so that
// only a character device is asked whether it is one.
StreamKind kind_of(int fd, bool ask_terminal) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return {};
  return {ask_terminal && S_ISCHR(status.st_mode) && isatty(fd) != 0, true};
}

}  // namespace

bool stream_is_terminal(StandardStream stream) { return isatty(descriptor(stream)) != 0; }

StreamKind look_at_stream(StandardStream stream) { return kind_of(descriptor(stream), true); }

std::optional<std::uint32_t> stream_terminal_width(StandardStream stream) {
  winsize size{};
  // A terminal that does not know its size may answer 0 columns; that counts as no answer, so a
  // returned width is at least 1.
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes) {
  return write_to_stream(stream, bytes, kind_of(descriptor(stream), false));
}

// A stream that a reader empties (a pipe, a socket, a terminal) is written
// a pipe's atomic write at a time, each once the reader has made room: a
// write then never waits inside the system, and an interrupt ends the
// wait for a reader that does not read (wait_to_write). A file is written
// at once.
std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes,
                                           StreamKind kind) {
  const int fd = descriptor(stream);
  if (!kind.paced) return write_all_or_reason(fd, bytes);
  // A descriptor not open for writing (a closed stream whose number was
  // taken by a pipe's read end) fails the write at once.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return write_all_or_reason(fd, bytes);
  while (!bytes.empty()) {
    if (!wait_to_write(fd)) return std::string("not read by its reader after an interrupt");
    const std::size_t size = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    if (std::optional<std::string> failure = write_all_or_reason(fd, bytes.substr(0, size))) {
      return failure;
    }
    bytes.remove_prefix(size);
  }
  return std::nullopt;
}

void write_error_line(std::string_view text) {
  // Text and line end are joined so that a single write can carry both.
  std::string line(text);
  line += '\n';
  write_to_stream(StandardStream::error, line);
}

}  // namespace startoffset
