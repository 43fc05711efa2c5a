// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix_write.h"
#include "platform/standard_streams.h"

namespace startoffset {
namespace {

// Turns a stream into its descriptor, on which the functions below query the terminal or write
// without buffering.
int descriptor(StandardStream stream) {
  return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool stream_is_terminal(StandardStream stream) { return isatty(descriptor(stream)) != 0; }

std::optional<std::uint32_t> stream_terminal_width(StandardStream stream) {
  winsize size{};
  // A terminal that does not know its size may answer 0 columns; that counts as no answer, so a
  // returned width is at least 1.
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes) {
  return write_all_or_reason(descriptor(stream), bytes);
}

void write_error_line(std::string_view text) {
  // Text and line end are joined so that a single write can carry both.
  std::string line(text);
  line += '\n';
  write_to_stream(StandardStream::error, line);
}

}  // namespace startoffset
