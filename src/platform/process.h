// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Process-wide services of the platform that the programs need, set up
// once by each program's main before anything else runs.
#pragma once

#include <string>
#include <vector>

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

// The arguments after the program's path, as the names they give: on
// Windows in UTF-8, from the system's wide command line (split and with
// wildcards expanded as the runtime does it for `argv`), so that a name
// outside the ANSI code page reaches the program as itself and never as a
// look-alike; elsewhere `argv` as the system gave it.
std::vector<std::string> name_arguments(int argc, char** argv);

}  // namespace startoffset
