// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "run/directory_run.h"

#include <memory>
#include <optional>
#include <string>

#include "console/console_device.h"
#include "files/directory_files.h"
#include "run/run.h"

namespace startoffset {
namespace {

void add_problem(std::string& detail, const std::string& problem) {
  if (!detail.empty()) detail += "; ";
  detail += problem;
}

// "FILE missing", "FILE unreadable: REASON" or "FILE holds N of M items";
// nothing for a file that gave every item.
void add_file_problem(std::string& detail, const ParameterFileReport& file) {
  const std::string name = file.name;
  if (!file.opened) {
    add_problem(detail, file.missing ? name + " missing" : name + " unreadable: " + file.error);
  } else if (file.read_failed) {
    add_problem(detail, name + " unreadable: " + file.error);
  } else if (file.items_read < file.items_wanted) {
    add_problem(detail, name + " holds " + std::to_string(file.items_read) + " of " +
                            std::to_string(file.items_wanted) + " items");
  }
}

}  // namespace

DirectoryRun run_in_directory(std::string_view directory, std::string_view offset_text,
                              const DirectoryRunOptions& options) {
  // The directory is opened once; every file of the run is found inside it.
  std::shared_ptr<const OpenDirectory> opened = options.directory;
  bool own = options.directory_is_own;
  if (!opened) {
    DirectoryOpening opening = open_directory(std::string(directory));
    if (!opening.directory) {
      DirectoryRun result;
      result.status = DirectoryStatus::error;
      result.detail = "cannot read directory: " + opening.problem;
      result.has_numbers = false;
      return result;
    }
    opened = std::move(opening.directory);
    own = true;
  }
  DirectoryFiles files(opened, options.durability, options.held);
  const bool removed_leftovers =
      options.write_output &&
      files.remove_leftovers(output_file_name, own ? DirectoryFiles::Listing::own_handle
                                                   : DirectoryFiles::Listing::shared_handle) > 0;
  DiscardingConsole console;
  // On the heap: the channel table is too large for small thread stacks.
  const auto run = std::make_unique<StartOffsetRun>(files, console);
  const bool check_first = options.write_output && options.keep_unchanged;
  RunRecord record =
      run->run(offset_text,
               options.write_output && !check_first ? OutputFile::write : OutputFile::leave_alone);
  bool unchanged = false;
  if (check_first) {
    unchanged = files.holds_exactly(output_file_name, record.output_text);
    if (unchanged) {
      record.output_written = true;
    } else {
      run->write_output(record);
    }
  }
  DirectoryRun result;
  result.span = record.result.span;
  result.clock = record.fft_stamp;
  result.mark = record.result.mark;
  result.start_offset = record.result.start_offset;
  result.output_text = record.output_text;
  result.span_text = record.span_text;
  result.clock_text = record.clock_text;
  result.mark_text = record.mark_text;
  add_file_problem(result.detail, record.fft);
  add_file_problem(result.detail, record.sr);
  if (removed_leftovers) add_problem(result.detail, leftover_removed_text);
  result.status = result.detail.empty() ? DirectoryStatus::ok : DirectoryStatus::warning;
  if (unchanged) add_problem(result.detail, "unchanged");
  if (!options.write_output) {
    // A dry run says what the real one would fail with, without writing.
    if (const std::optional<std::string> problem = files.write_problem(output_file_name)) {
      record.output_error = *problem;
    } else {
      record.output_written = true;
    }
  }
  if (!record.output_written) {
    add_problem(result.detail,
                std::string("cannot write ") + output_file_name + ": " + record.output_error);
    result.status = DirectoryStatus::error;
  }
  return result;
}

}  // namespace startoffset
