// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/batch_rows.h"

#include <memory>
#include <span>
#include <utility>

#include "batch/batch_options.h"
#include "batch/batch_program.h"
#include "batch/batch_services.h"
#include "batch/row_format.h"

namespace startoffset {

// Turns a request into the batch's own command line, runs batch_main on it in this process and
// parses the CSV it writes back into rows for the caller's sink. The refusal check and the run
// build their arguments with the same function, so both put the same text before the parser. The
// reader keeps its state between writes, so one reader has to see all the output of a run, in
// order.
std::vector<std::string> batch_rows_arguments(const BatchRowsRequest& request) {
  // Values are joined with "=", so an empty offset or one that begins with "-" stays part of its
  // option.
  std::vector<std::string> arguments = {"--quiet", "--format=csv",
                                        "--offset=" + request.offset_text};
  if (request.recursive) arguments.emplace_back("--recursive");
  if (request.jobs) arguments.push_back("--jobs=" + std::to_string(*request.jobs));
  if (request.dry_run) arguments.emplace_back("--dry-run");
  if (!request.sync) arguments.emplace_back("--no-sync");
  if (request.shard) arguments.push_back("--shard=" + *request.shard);
  arguments.emplace_back("--");
  arguments.insert(arguments.end(), request.roots.begin(), request.roots.end());
  return arguments;
}

namespace {

// The pointers borrow from the strings: the vector must outlive them and stay unchanged.
std::vector<const char*> argument_pointers(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return pointers;
}

}  // namespace

// Only parses the arguments; no directory is run.
std::optional<std::string> batch_rows_refusal(const BatchRowsRequest& request) {
  const std::vector<std::string> arguments = batch_rows_arguments(request);
  const std::vector<const char*> pointers = argument_pointers(arguments);
  ParsedCommandLine parsed = parse_command_line(pointers);
  if (parsed.action == CommandAction::usage_error) return std::move(parsed.error);
  return std::nullopt;
}

void CsvRowReader::feed(std::string_view bytes, std::vector<RowFields>& rows) {
  for (const char c : bytes) {
    if (in_quotes_) {
      if (!quote_seen_) {
        if (c == '"') {
          quote_seen_ = true;
        } else {
          field_ += c;
        }
        continue;
      }
      // The byte after a quote decides what the quote was. In "a""b", the second of the pair adds
      // one quote to the field, giving a"b; the comma after the last quote falls through to the
      // separator test below.
      quote_seen_ = false;
      if (c == '"') {  // a doubled quote inside the field
        field_ += c;
        continue;
      }
      in_quotes_ = false;  // the quote ended the field's quoted part
    } else if (c == '"' && field_.empty()) {
      in_quotes_ = true;
      continue;
    }
    if (c == ',') {
      end_field();
    } else if (c == '\n') {
      end_field();
      end_record(rows);
    } else {
      field_ += c;
    }
  }
}

void CsvRowReader::end_field() {
  fields_.push_back(std::move(field_));
  // A moved-from string has no specified content, and feed() takes a quote as an opening one only
  // while the field is empty.
  field_.clear();
}

void CsvRowReader::end_record(std::vector<RowFields>& rows) {
  if (!header_done_) {
    header_done_ = true;
  } else {
    // A short record is padded with empty strings, so that the indexes below exist.
    fields_.resize(std::size(row_columns));
    rows.push_back(RowFields{std::move(fields_[0]), std::move(fields_[1]), std::move(fields_[2]),
                             std::move(fields_[3]), std::move(fields_[4]), std::move(fields_[5]),
                             std::move(fields_[6])});
  }
  fields_.clear();
}

int run_batch_rows(const BatchRowsRequest& request, BatchServices services, const RowSink& sink,
                   std::vector<std::string>* error_lines) {
  // Shared, so that copies of the callback continue the same half-read record.
  auto reader = std::make_shared<CsvRowReader>();
  services.write_output = [reader, &sink](std::string_view bytes) {
    std::vector<RowFields> rows;
    reader->feed(bytes, rows);
    if (!rows.empty()) sink(rows);
    return true;
  };
  services.output_is_terminal = false;
  // With this false, batch_main passes error lines on without terminal_safe, so error_lines gets
  // their bytes unchanged.
  services.error_is_terminal = false;
  services.write_error = [](std::string_view) {};
  services.write_error_line = [error_lines](std::string_view line) {
    if (error_lines != nullptr) error_lines->emplace_back(line);
  };
  const std::vector<std::string> arguments = batch_rows_arguments(request);
  const std::vector<const char*> pointers = argument_pointers(arguments);
  return batch_main(pointers, services);
}

}  // namespace startoffset
