// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The job of one directory, on whichever thread runs it: the directory
// opened (a name given, or one the walk found), the tool's run in it, and
// its row made. Directories are run a block at a time: the new files of a
// block are synced together, and its rows made once they are on the disk.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_services.h"
#include "batch/directory_stream.h"
#include "batch/ordered_pipeline.h"
#include "batch/row_format.h"
#include "files/directory_files.h"
#include "run/directory_run.h"

namespace startoffset {

class DirectoryJob {
 public:
  // Rows in the format of `options`; names made safe for a terminal when
  // `rows_on_terminal`.
  DirectoryJob(const BatchOptions& options, const BatchServices& services, bool rows_on_terminal);

  // Whether the new files of a block are held and synced together
  // (--no-sync: each is left to the system).
  bool synced_in_blocks() const { return run_options_.durability == Durability::held; }

  // Fills the rows of the first directories of the block, in order, and
  // says how many it filled: `stop` is asked before each directory, and
  // none starts once it holds.
  std::size_t run_block(std::span<PendingDirectory* const> directories,
                        std::span<FinishedRow* const> rows,
                        const std::function<bool()>& stop) const;

 private:
  BatchRow run_directory(PendingDirectory& directory, std::vector<HeldReplacement>* held) const;
  FinishedRow finished(BatchRow& row) const;

  const BatchServices& services_;
  RowFormat format_;
  bool rows_on_terminal_;
  std::string offset_text_;
  DirectoryRunOptions run_options_;
};

}  // namespace startoffset
