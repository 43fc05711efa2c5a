// The run: the command-line offset, the two parameter files, the console
// line and "startoffset.txt", in that order.
#pragma once

#include <span>
#include <string>

namespace startoffset {

// The command-line arguments after the program's path, joined with single
// blanks, trailing and then leading blanks (byte 32 only) removed.
//   {"1", "2"} -> "1 2", {" ", ""} -> "", {"\t5"} -> "\t5"
std::string command_text(std::span<const char* const> arguments);

// The whole run. Returns the exit status: 0, or 1 when "startoffset.txt"
// could not be created or written out (a line on standard error says why).
int run_start_offset(std::span<const char* const> arguments);

}  // namespace startoffset
