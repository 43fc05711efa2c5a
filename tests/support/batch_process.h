// Runs the real startoffset-batch binary and holds it up at a known point:
// while it waits to read a FIFO that stands in for one "fft.txt". There it
// may be interrupted, and its standard output or error may be a
// pseudo-terminal.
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

// Makes `fifo` a FIFO, starts the batch program with `arguments` in
// `directory`, waits until the program has opened the FIFO for reading,
// sends it SIGINT, then writes `fifo_bytes` into the FIFO so that the run
// that waited on it can finish. Nothing where the platform has no FIFOs or
// signals to send.
std::optional<BatchProcessRun> run_batch_interrupted_at_fifo(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::filesystem::path& fifo, const std::string& fifo_bytes);

struct BatchHold {
  int signal = 0;                       // sent once the program waits on the FIFO; 0: none
  std::chrono::milliseconds hold{200};  // how long the FIFO then stays without its bytes
  bool output_on_terminal = false;      // standard output a pseudo-terminal
  // Standard error a pseudo-terminal of this many columns; 0: a file.
  std::uint16_t error_terminal_width = 0;
};

struct HeldBatchRun : BatchProcessRun {
  // The processor time the program took in all (user and system), start
  // and hold included; negative where the system does not say.
  double cpu_seconds = -1;
};

// As above, with the hold as asked. What came out on a pseudo-terminal is
// in `out` or `err` as the program wrote it (no line end translated).
std::optional<HeldBatchRun> run_batch_held_at_fifo(const std::filesystem::path& directory,
                                                   const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& fifo,
                                                   const std::string& fifo_bytes,
                                                   const BatchHold& hold);

}  // namespace startoffset::testing
