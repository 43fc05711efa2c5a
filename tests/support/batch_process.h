// Runs the real startoffset-batch binary and interrupts it at a known point:
// while it waits to write one "startoffset.txt" to a terminal whose output
// is stopped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/tool_process.h"

namespace startoffset::testing {

// Its exit status and what it wrote, as for the tool.
using BatchProcessRun = ToolRun;

// Makes `held` a link to a terminal whose output is stopped, starts the
// batch program with `arguments` in `directory`, waits until the program
// has the terminal open, sends it SIGINT, then starts the output again so
// that the run that waited on it can finish; `held_bytes` gets what it
// wrote there. Nothing where the platform has no terminals or signals to
// send.
std::optional<BatchProcessRun> run_batch_interrupted_at_held_output(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::filesystem::path& held, std::string& held_bytes);

}  // namespace startoffset::testing
