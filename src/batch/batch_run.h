// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run of the rows: the program's directories, from the arguments, the
// list and the walk, run in order on one thread or on many, each row
// written as it comes, then the summary and the exit status.
#pragma once

#include "batch/batch_options.h"
#include "batch/batch_services.h"
#include "files/directory_files.h"

namespace startoffset {

// Where the rows go: standard output, or the file of --output, which takes
// its place whole when the run ends and stays as it was when the rows could
// not all be written to it.
//
// A file that is a stream (a FIFO, a device: written where it stands, no
// old content to keep) gets the rows as they come, as standard output
// does.
struct RowTarget {
  FileSystem* files = nullptr;  // nothing: standard output
  FileHandle file = 0;
  bool whole = true;  // replaced whole; false: a stream
};

// One run of the program over its directories, its rows to `target`, the
// list of --from read from `list` when there is one. Returns the exit
// status.
int run_batch(const BatchOptions& options, const BatchServices& services, ListSource list,
              const RowTarget& target);

}  // namespace startoffset
