// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "run/directory_run.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/console_device.h"
#include "files/directory_files.h"
#include "run/run.h"

namespace startoffset {
namespace {

// By its text, so that no floating-point step touches the value.
bool is_not_finite(const std::string& text) {
  return text == "nan" || text == "-nan" || text == "inf" || text == "-inf";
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
      result.unreadable = std::move(opening.problem);
      return result;
    }
    opened = std::move(opening.directory);
    own = true;
  }
  DirectoryFiles files(opened, options.durability, options.held);
  // Listed once for the leftovers and the names in another case: the
  // walk's listing where it made one.
  if (options.listing) {
    files.use_listing(options.listing);
  } else {
    files.keep_listing(own ? DirectoryFiles::Listing::own_handle
                           : DirectoryFiles::Listing::shared_handle);
  }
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
  // Judged once the run's own file is made (none for an unchanged file or
  // a dry run: leftovers then wait for a run that writes).
  const bool removed_leftovers =
      options.write_output && files.remove_leftovers(output_file_name) > 0;
  DirectoryRun result;
  result.span = std::move(record.span_text);
  result.clock = std::move(record.clock_text);
  result.mark = std::move(record.mark_text);
  result.start_offset = record.output_text;
  result.start_offset_not_finite = is_not_finite(record.output_text);
  result.fft = std::move(record.fft);
  result.sr = std::move(record.sr);
  result.leftover_removed = removed_leftovers;
  result.unchanged = unchanged;
  if (!options.write_output) {
    // A dry run says what the real one would fail with, without writing.
    result.write_failure = files.write_problem(output_file_name);
  } else if (!record.output_written) {
    result.write_failure = std::move(record.output_error);
  }
  return result;
}

}  // namespace startoffset
