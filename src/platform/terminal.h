// Standard output as a terminal (POSIX systems): its width, and a query
// answered by the terminal on its input. On Windows standard output is never
// a terminal in this sense: a console there is a screen buffer
// (platform/screen_buffer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

// True when standard output is a terminal.
bool standard_output_is_terminal();

// The terminal's width in columns; nothing when it does not say.
std::optional<std::uint32_t> terminal_width();

// Tells, for the bytes read so far, where the answer starts in them once
// the whole answer has come; nothing while it has not. What comes before
// the answer is input that the user typed ahead.
using AnswerFinder = std::optional<std::size_t> (*)(std::string_view seen);

// Sends `query` to the controlling terminal, with echo and line mode off,
// and reads until `finder` sees the answer or the time is up. Typed-ahead
// input read on the way is handed back to the terminal. Returns the answer
// (from where it starts to the end of what was read); nothing when there is
// no terminal, the process is a background job, or no answer came.
std::optional<std::string> ask_terminal(std::string_view query, AnswerFinder finder);

}  // namespace startoffset
