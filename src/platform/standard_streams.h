// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The standard output and error streams, as both programs use them: whether
// each is a terminal, how wide that terminal is, and writes that tell
// whether (and why not) they worked.
//
// "A terminal" is a screen that a user watches: a terminal device on POSIX
// systems, a console on Windows. How a program draws on it is its own
// business (the tool draws into a Windows console's screen buffer,
// platform/screen_buffer.h, and asks a POSIX terminal for its cursor,
// platform/terminal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

enum class StandardStream { output, error };

// True when the stream is a terminal (on Windows: a console).
bool stream_is_terminal(StandardStream stream);

// The width in columns of the terminal behind the stream; nothing when it
// is not a terminal or does not say.
std::optional<std::uint32_t> stream_terminal_width(StandardStream stream);

// What a stream is, as far as showing and writing it goes: a terminal or
// not, and whether a write goes out at once (a file, a block device, a
// stream that cannot be looked at) or a part at a time, each once the
// reader has made room (a pipe, a socket, a character device). Looked at
// once by whoever writes a stream many times or needs both answers: what a
// descriptor refers to does not change while the program runs.
struct StreamKind {
  bool terminal = false;
  bool paced = false;
};
StreamKind look_at_stream(StandardStream stream);

// Writes all bytes, unbuffered, retrying short and interrupted writes.
// Nothing when every byte went out; else the system's reason for the
// failed write (the rest of the bytes is then dropped). A stream that is
// closed fails like any other.
std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes);
// The same for a stream already looked at.
std::optional<std::string> write_to_stream(StandardStream stream, std::string_view bytes,
                                           StreamKind kind);

// The same, telling only whether it worked.
inline bool write_stream(StandardStream stream, const char* bytes, std::size_t count) {
  return !write_to_stream(stream, std::string_view(bytes, count));
}

// Writes one line of text to standard error with the platform's line end
// (LF; CR LF on Windows); a failure is not reported.
void write_error_line(std::string_view text);

}  // namespace startoffset
