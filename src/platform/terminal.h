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

// The bytes read back from the terminal, parted into the terminal's answer
// and the keys that the user typed while it was awaited.
struct AnswerSplit {
  bool complete = false;  // the whole answer has come: nothing more to read
  std::string answer;     // the answer's bytes
  std::string keys;       // every other byte read, in order
};

// Parts the bytes read so far. While `time_is_up` is false only `complete`
// counts, and it may stay false; once it is true the answer and the keys
// are wanted whatever came.
using AnswerSplitter = AnswerSplit (*)(std::string_view seen, bool time_is_up);

// How long the terminal gets, in all, to answer a query.
inline constexpr std::int64_t terminal_answer_bound_ms = 1000;

// Sends `query` to the controlling terminal and reads its answer, with echo
// and line mode off, until `split` says the answer is complete or
// terminal_answer_bound_ms has passed since the query was sent. Returns the
// answer's bytes (empty when none came); nothing, and no byte sent, when
// standard output is not the controlling terminal, the process is a
// background job, or input is already waiting on the terminal (keys typed
// ahead stay where they are, untouched).
//
// While the settings are changed, the signals that end or stop a process
// from the terminal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP) are held
// back; they take effect once the settings are restored. Keys typed during
// the wait are handed back to the terminal's input, in order, after the
// settings are restored.
std::optional<std::string> ask_terminal(std::string_view query, AnswerSplitter split);

}  // namespace startoffset
