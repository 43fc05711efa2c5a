// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Runs the real startoffset-batch binary and holds it up at a known point:
// while it waits to write one "startoffset.txt" that is a link to a
// terminal whose output is stopped. There it may be interrupted, and its
// standard output or error may be a pseudo-terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/tool_process.h"

namespace startoffset::testing {

// Its exit status and what it wrote, as for the tool.
using BatchProcessRun = ToolRun;

struct BatchHold {
  int signal = 0;                       // sent once the program waits on the terminal; 0: none
  int signal_count = 1;                 // how often, 200 ms apart
  std::chrono::milliseconds hold{200};  // how long the terminal's output then stays stopped
  bool output_on_terminal = false;      // standard output a pseudo-terminal
  // Standard error a pseudo-terminal of this many columns; 0: a file.
  std::uint16_t error_terminal_width = 0;
};

struct HeldBatchRun : BatchProcessRun {
  // The processor time the program took in all (user and system), start
  // and hold included; negative where the system does not say.
  double cpu_seconds = -1;
  // What the held run wrote to the stopped terminal once it was started.
  std::string held_bytes;
  // The signal that ended the program before the hold was over (before its
  // terminal's output was started again); 0 where it had not ended then.
  int ended_in_hold_by = 0;
};

// Makes `held` a link to a terminal whose output is stopped, starts the
// batch program with `arguments` in `directory`, waits until the program
// has the terminal open, sends the hold's signal, waits out the hold, then
// starts the output again so that the run that waited on it can finish.
// What came out on a pseudo-terminal is in `out` or `err` as the program
// wrote it (no line end translated). Nothing where the platform has no
// terminals or signals to send.
std::optional<HeldBatchRun> run_batch_held_at_output(const std::filesystem::path& directory,
                                                     const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& held,
                                                     const BatchHold& hold);

}  // namespace startoffset::testing
