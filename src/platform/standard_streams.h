// The standard output and error streams as the batch program uses them:
// whether each is a terminal (a console on Windows), the width of the
// terminal behind standard error, and writes that tell whether they worked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace startoffset {

enum class StandardStream { output, error };

// True when the stream is a terminal (on Windows: a console).
bool stream_is_terminal(StandardStream stream);

// The width in columns of the terminal behind the stream; nothing when it
// is not a terminal or does not say.
std::optional<std::uint32_t> stream_terminal_width(StandardStream stream);

// Writes all bytes, unbuffered, retrying short writes. False when a write
// failed (the rest of the bytes is then dropped).
bool write_stream(StandardStream stream, const char* bytes, std::size_t count);

}  // namespace startoffset
