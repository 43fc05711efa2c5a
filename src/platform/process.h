// Process-wide services of the platform that the run needs.
#pragma once

#include <cstddef>
#include <string_view>

namespace startoffset {

// Start-up work of the platform, before the run: on Windows the argument
// vector is built with wildcard arguments expanded into file names; on
// POSIX systems a file-size limit no longer ends the process (SIGXFSZ):
// the write that passes it fails instead, as on a full disk.
void prepare_process();

// A reader of standard output that went away must not end the process
// (SIGPIPE on POSIX systems): the write fails instead. Nothing on Windows.
void keep_running_on_broken_pipe();

// Writes the bytes to standard output, unbuffered, retrying short writes;
// the rest is dropped when a write fails.
void write_standard_output(const char* bytes, std::size_t count);

// Writes one line of text to the standard error stream, unbuffered.
void write_error_line(std::string_view text);

}  // namespace startoffset
