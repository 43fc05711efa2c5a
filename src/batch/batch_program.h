// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program: startoffset's computation over many directories in one
// process, a row per directory on standard output, progress and a summary
// on standard error.
#pragma once

#include <span>

#include "batch/batch_services.h"

namespace startoffset {

// The whole program, for the arguments after the program's path. Returns
// the exit status: 0 when every "startoffset.txt" was written, 1 when any
// could not be (or a directory or the list could not be read, or the rows
// could not be written, or the file of --output made), 2 for a bad
// command line or a list that cannot be opened, 128 + the signal when
// interrupted.
int batch_main(std::span<const char* const> arguments, const BatchServices& services);

}  // namespace startoffset
