// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The exit statuses of both programs, named once.
#pragma once

namespace startoffset {

// Everything was done that was asked: the line printed and every
// "startoffset.txt" written, or the usage or the version shown.
inline constexpr int exit_success = 0;
// Something could not be done: a "startoffset.txt", a directory, the list
// of directories, the rows or an answer could not be read or written.
inline constexpr int exit_failure = 1;
// The command line could not be taken: a bad option, a list that cannot
// be opened.
inline constexpr int exit_usage = 2;

// A run stopped by a signal (2 for SIGINT or Ctrl-C, 15 for SIGTERM), as a
// shell reports a program that the signal ended.
constexpr int exit_interrupted(int signal) { return 128 + signal; }

}  // namespace startoffset
