// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The program's dispatch: the command line read, then the help, the
// version, a refusal, or the run of the rows (batch_run.h) once the list of
// --from is open and the file of --output made.
#include "batch/batch_program.h"

#include <optional>
#include <string>
#include <utility>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "batch/batch_services.h"
#include "batch/merge.h"
#include "batch/row_format.h"
#include "run/exit_status.h"
#include "run/run.h"

namespace startoffset {
namespace {

void report_usage_error(const BatchServices& services, const std::string& error) {
  services.write_error_line(std::string(program_name) + ": " + error);
  services.write_error_line(usage_line());
  services.write_error_line(merge_usage_line());
  services.write_error_line(std::string("Try '") + program_name + " --help' for more.");
}

// The usage or the version on standard output: status 0, or 1 when the
// text could not be written out, with the reason on standard error.
int answer(const BatchServices& services, const std::string& text, const char* what) {
  if (services.write_output(text)) return exit_success;
  services.write_error_line(std::string(program_name) + ": cannot write the " + what + ": " +
                            services.output_error());
  return exit_failure;
}

// The program over services whose error lines are safe to show.
int dispatch(std::span<const char* const> arguments, const BatchServices& services) {
  ParsedCommandLine parsed = parse_command_line(arguments);
  // "/?" alone on Windows, as for the tool.
  if (services.usage_switch_given(arguments)) parsed.action = CommandAction::help;
  switch (parsed.action) {
    case CommandAction::help:
      return answer(services, help_text(), "usage");
    case CommandAction::version:
      return answer(services, std::string(program_name) + ' ' + services.version + '\n', "version");
    case CommandAction::usage_error:
      report_usage_error(services, parsed.error);
      return exit_usage;
    case CommandAction::merge:
      return merge_parts(parsed.options, services);
    case CommandAction::run:
      break;
  }
  ListSource list;
  if (parsed.options.list_file) {
    std::string error;
    list = services.open_list(*parsed.options.list_file, error);
    if (!list) {
      services.write_error_line(std::string(program_name) + ": cannot open " +
                                *parsed.options.list_file + ": " + error);
      return exit_usage;
    }
  }
  // The file of --output is made before anything is run: one that cannot
  // be made fails the program at once, and so does a regular file that
  // cannot be replaced whole (the output files refuse to write one in
  // place), so that no run cut short leaves it torn. The part's old
  // marker goes first: from here until this run ends whole, no marker
  // vouches for the part.
  RowTarget target;
  if (parsed.options.marker_file &&
      !services.output_files->remove(parsed.options.marker_file->c_str())) {
    services.write_error_line(std::string(program_name) + ": cannot remove " +
                              *parsed.options.marker_file + ": " +
                              services.output_files->last_error());
    return exit_failure;
  }
  if (parsed.options.output_file) {
    const std::optional<FileHandle> file =
        services.output_files->create_for_writing(parsed.options.output_file->c_str());
    if (!file) {
      services.write_error_line(std::string(program_name) + ": cannot write " +
                                *parsed.options.output_file + ": " +
                                services.output_files->last_error());
      return exit_failure;
    }
    // New files of it that an interrupted run left behind go now, by the
    // rule of startoffset.txt's, judged against the new one just made.
    if (services.output_files->remove_leftovers(parsed.options.output_file->c_str()) > 0 &&
        !parsed.options.quiet) {
      services.write_error_line(std::string(program_name) + ": " + leftover_removed_text + " (" +
                                *parsed.options.output_file + ")");
    }
    target = RowTarget{services.output_files, *file,
                       !services.output_files->written_in_place(*file)};
  }
  return run_batch(parsed.options, services, std::move(list), target);
}

}  // namespace

int batch_main(std::span<const char* const> arguments, const BatchServices& services) {
  // Every line on a terminal holds no byte that would control it or
  // reorder it, the caller's own values (a name of --output, a value of
  // --jobs) quoted in it included; a file or a pipe gets the bytes.
  if (!services.error_is_terminal) return dispatch(arguments, services);
  BatchServices safe = services;
  safe.write_error_line = [line = services.write_error_line](std::string_view text) {
    line(terminal_safe(text));
  };
  return dispatch(arguments, safe);
}

}  // namespace startoffset
