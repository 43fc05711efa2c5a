// Process-wide services of the platform that the run needs.
#pragma once

#include <string_view>

namespace startoffset {

// Start-up work of the platform, before the run: on Windows the argument
// vector is built with wildcard arguments expanded into file names.
void prepare_process();

// Writes one line of text to the standard error stream, unbuffered.
void write_error_line(std::string_view text);

}  // namespace startoffset
