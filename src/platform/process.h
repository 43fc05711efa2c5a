// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Process-wide services of the platform that the programs need, set up
// once by each program's main before anything else runs.
#pragma once

namespace startoffset {

// Start-up work of the platform, before the run: on Windows the argument
// vector is built with wildcard arguments expanded into file names; on
// POSIX systems a file-size limit no longer ends the process (SIGXFSZ):
// the write that passes it fails instead, as on a full disk.
void prepare_process();

// A reader of standard output that went away must not end the process
// (SIGPIPE on POSIX systems): the write fails instead, and the program
// says so or goes on as its own rules have it. Nothing on Windows.
void keep_running_on_broken_pipe();

}  // namespace startoffset
