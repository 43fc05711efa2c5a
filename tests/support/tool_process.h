// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Runs the real startoffset binary in a directory of its own, the way a
// pipeline runs it, and captures what it leaves behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace startoffset::testing {

// Where the tool's standard output goes.
enum class ToolOutput {
  file,         // a file, read back afterwards
  closed,       // no standard output at all
  broken_pipe,  // a pipe whose reader has already gone (POSIX only)
  full_device,  // /dev/full (POSIX only)
};

// Which of the project's programs runs.
enum class Program { tool, batch };

struct ToolRun {
  bool finished = false;  // ended by itself within the time limit, not by a signal
  int status = -1;        // its exit status when finished
  std::string out;        // its standard output (ToolOutput::file only)
  std::string err;        // its standard error
};

// Runs the tool (or the batch program) with these arguments (after the
// program's path) in `directory`, standard input empty.
ToolRun run_tool(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                 ToolOutput output = ToolOutput::file, Program program = Program::tool);

// Whether the platform can give the tool this kind of standard output.
bool tool_output_supported(ToolOutput output);

}  // namespace startoffset::testing
