// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A terminal played by the test: a pseudo-terminal whose far side the test
// holds, the controlling terminal of a process that asks it for the cursor
// column (terminal_cursor_column()). The test sees every byte the process
// sends, answers as a terminal would (at once, late, or not at all), types
// keys, sends signals, and reads back what is left on the terminal's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace startoffset::testing {

enum class Reply {
  at_once,  // the answer as soon as the query has come
  late,     // the answer 0.3 s after the query
  silent,   // no answer
};

struct TerminalPlay {
  const char* term = "xterm";  // TERM of the asking process; nullptr: unset
  std::string typed_ahead;     // keys on the terminal's input before it asks
  Reply reply = Reply::at_once;
  // What the terminal sends back: keys may stand around the answers.
  std::string answer = "\x1b[5;4R\x1b[?62;22c";
  // A flood after the answer: `flood_unit` over and over, `flood_bytes` in
  // all (0: without end, until the process has its column), then
  // `after_flood`.
  std::string flood_unit;
  std::size_t flood_bytes = 0;
  std::string after_flood;
  int signal = 0;                 // sent to the process 50 ms after the query came
  bool background = false;        // the process is a background job of the terminal
  bool output_elsewhere = false;  // its standard output is a second terminal
  bool input_closed = false;      // it asks with its standard input closed
  // The terminal hangs up once the query has come (its far side closes, as
  // when ssh drops): every read then gives 0 bytes. The process ignores
  // SIGHUP, as under nohup, so that it lives to report.
  bool hang_up = false;
};

struct TerminalOutcome {
  std::string trouble;          // what kept the play from running; empty when it ran
  std::int32_t column = -1;     // what terminal_cursor_column() gave
  std::string written;          // every byte that came out of the terminal
  bool query_seen = false;      // the cursor query was among them
  bool quiet_at_query = false;  // echo and line mode were off when it came
  std::string keys_left;        // the terminal's input left for the next reader
  bool settings_kept = false;   // the settings as found, once the process ended or stopped
  int ended_by = 0;             // the signal that ended the process
  int stopped_by = 0;           // the signal that stopped it (it is then continued)
  double seconds = 0;           // how long terminal_cursor_column() took
};

// The signals that end a process from its terminal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), and the one that stops it (SIGTSTP); none on Windows.
std::vector<int> terminal_end_signals();
int terminal_stop_signal();

// False where there are no pseudo-terminals (Windows).
bool terminal_play_supported();

// True when a byte put back into a terminal's input (TIOCSTI) comes out
// as it went in. Not so where the system refuses it (Linux with
// dev.tty.legacy_tiocsti off) or where an emulator passes the byte wrongly
// (qemu-user for s390x hands back another byte): there keys taken in the
// wait cannot come back, whatever the tool does.
bool keys_can_be_handed_back();

TerminalOutcome play_terminal(const TerminalPlay& play);

}  // namespace startoffset::testing
