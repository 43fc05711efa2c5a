// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_job.h"

#include <optional>
#include <utility>

#include "batch/durable_block.h"
#include "batch/tree_walk.h"
#include "run/command_line.h"

namespace startoffset {

DirectoryJob::DirectoryJob(const BatchOptions& options, const BatchServices& services,
                           bool rows_on_terminal)
    : services_(services), format_(options.format), rows_on_terminal_(rows_on_terminal) {
  // The offset is read as the tool reads its joined command line.
  const char* const offset_argument[] = {options.offset_text.c_str()};
  offset_text_ = command_text(offset_argument);
  run_options_.write_output = !options.dry_run;
  // A re-run over an unchanged tree rewrites nothing.
  run_options_.keep_unchanged = true;
  // The new files of a block are synced together (durable_block.h).
  run_options_.durability = options.sync ? Durability::held : Durability::none;
}

// Each directory is run with its new file held back, and the rows are made
// once the block's new files are durably in place.
std::size_t DirectoryJob::run_block(std::span<PendingDirectory* const> directories,
                                    std::span<FinishedRow* const> rows,
                                    const std::function<bool()>& stop) const {
  const bool held = synced_in_blocks() && run_options_.write_output;
  std::optional<DurableBlock> block;
  if (held) block.emplace(directories.size());
  std::vector<BatchRow> made;
  made.reserve(directories.size());
  for (std::size_t i = 0; i < directories.size() && !stop(); ++i) {
    made.push_back(run_directory(*directories[i], held ? block->held(i) : nullptr));
  }
  if (held) {
    const std::vector<std::optional<std::string>> failures = block->commit();
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (!failures[i]) continue;
      // A file left unchanged that could not be synced is no more on the
      // disk than one that could not be written.
      made[i].run.write_failure = *failures[i];
      made[i].run.unchanged = false;
    }
  }
  for (std::size_t i = 0; i < made.size(); ++i) *rows[i] = finished(made[i]);
  return made.size();
}

// A directory's run; its new file held in `held` when there is one.
BatchRow DirectoryJob::run_directory(PendingDirectory& directory,
                                     std::vector<HeldReplacement>* held) const {
  // A directory opened on this thread is this run's alone (the walk's
  // handles below a root are kept by this thread only); one that came
  // open from the walk is not.
  bool opened_here = directory.unchecked;
  if (directory.unchecked) open_given(directory.item, services_.access);
  const bool came_open = directory.item.opened != nullptr;
  open_found(directory.item);
  if (!came_open && directory.item.opened != nullptr) opened_here = true;
  BatchRow row;
  row.directory = std::move(directory.item.directory);
  if (directory.name_problem != nullptr) {
    row.name_problem = directory.name_problem;
  } else if (directory.item.problem) {
    row.run.unreadable = std::move(directory.item.problem);
  } else {
    DirectoryRunOptions options = run_options_;
    options.directory = std::move(directory.item.opened);
    options.directory_is_own = opened_here;
    options.listing = std::move(directory.item.entries);
    options.held = held;
    row.run = services_.run(row.directory, offset_text_, options);
  }
  return row;
}

FinishedRow DirectoryJob::finished(BatchRow& row) const {
  // Names reach a terminal without the bytes that would control it; a
  // file or a pipe gets them as they are.
  if (rows_on_terminal_) row.directory = terminal_safe(row.directory);
  FinishedRow finished;
  finished.status = row_status(row);
  append_row(finished.text, row, format_);
  return finished;
}

}  // namespace startoffset
