// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A query answered by the controlling terminal on its input (POSIX
// systems). On Windows nothing is asked: a console there is a screen buffer
// (platform/screen_buffer.h). Whether a stream is a terminal, and its width:
// platform/standard_streams.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace startoffset {

// Reads a terminal's answer out of the bytes that come back after a query,
// where keys that the user typed may stand around it. It is handed the
// bytes a piece at a time, as they are read, and keeps what it needs in
// memory that does not grow with the bytes it is given.
class TerminalAnswerReader {
 public:
  TerminalAnswerReader() = default;
  TerminalAnswerReader(const TerminalAnswerReader&) = delete;
  TerminalAnswerReader& operator=(const TerminalAnswerReader&) = delete;
  virtual ~TerminalAnswerReader() = default;

  // Takes the next bytes read back, in order. True once the whole answer
  // has come (and from then on): nothing more is awaited, and whatever
  // follows is keys.
  virtual bool take(std::string_view bytes) = 0;

  // Once reading is over: the bytes that were not the answer, in order, at
  // most terminal_keys_kept bytes (the first ones; the rest is dropped).
  virtual std::string keys() = 0;
};

// How long the terminal gets, in all, to answer a query.
inline constexpr std::int64_t terminal_answer_bound_ms = 1000;

// At most this many typed keys are handed back after a query; a terminal
// that sends more (a paste, a stuck key, a flood of reports) loses the rest.
inline constexpr std::size_t terminal_keys_kept = std::size_t{64} * 1024;

// Sends `query` to the controlling terminal and hands what comes back to
// `reader`, with echo and line mode off, until the reader has the whole
// answer or terminal_answer_bound_ms has passed since the query was sent;
// then what has come in already (at most terminal_keys_kept more bytes).
// So a terminal that keeps sending holds the process for the bound and a
// bounded hand-back, no longer. False, and no byte sent, when standard
// output is not the controlling terminal, the process is a background job,
// or input is already waiting on the terminal (keys typed ahead stay where
// they are, untouched).
//
// While the settings are changed, the signals that end or stop a process
// from the terminal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP) are held
// back; they take effect once the settings are restored. The reader's keys
// (those typed during the wait) are handed back to the terminal's input,
// in order, before the settings are restored.
bool ask_terminal(std::string_view query, TerminalAnswerReader& reader);

}  // namespace startoffset
