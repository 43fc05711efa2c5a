// Runs the real startoffset-batch binary and interrupts it at a known point:
// while it waits to read a FIFO that stands in for one "fft.txt".
#pragma once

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

}  // namespace startoffset::testing
