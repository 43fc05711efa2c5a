// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program as a source of rows inside another program: the
// directories run exactly as `startoffset-batch` runs them (its command
// line, its order, its shards, its interrupts), each row handed to the
// caller as its seven fields once the batch has written it. The bindings
// for other languages stand on this, not on the batch's internals.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_services.h"

namespace startoffset {

// A row's fields as the batch's CSV holds them: the directory's bytes, the
// four numbers' texts (empty where nothing was run), "ok", "warning" or
// "error", and the detail.
struct RowFields {
  std::string directory;
  std::string span;
  std::string clock;
  std::string mark;
  std::string start_offset;
  std::string status;
  std::string detail;
};

// What to run, as the batch's options take it.
struct BatchRowsRequest {
  std::vector<std::string> roots;  // each a DIR argument, names as bytes
  bool recursive = false;
  std::optional<std::uint32_t> jobs;  // nothing: the batch's default
  std::string offset_text;            // as --offset takes it
  bool dry_run = false;
  bool sync = true;
  std::optional<std::string> shard;  // "K/N", as --shard takes it
};

// The batch's command line for the request (rows as CSV, no progress line,
// no summary, every root after "--").
std::vector<std::string> batch_rows_arguments(const BatchRowsRequest& request);

// Why the batch refuses the request (its own words for a bad --jobs or
// --shard), or nothing when it takes it.
std::optional<std::string> batch_rows_refusal(const BatchRowsRequest& request);

// Takes the rows of one write of the batch, in order (the sink may move
// them away).
using RowSink = std::function<void(std::vector<RowFields>& rows)>;

// The bytes of the batch's CSV back into rows: the header line skipped,
// each record split into its fields (RFC 4180 quoting), records that a
// write cut in two joined again.
class CsvRowReader {
 public:
  // Appends to `rows` every record that `bytes` completes.
  void feed(std::string_view bytes, std::vector<RowFields>& rows);

 private:
  void end_field();
  void end_record(std::vector<RowFields>& rows);

  std::vector<std::string> fields_;
  std::string field_;
  bool in_quotes_ = false;
  bool quote_seen_ = false;  // a quote inside a quoted field: its end, or the first of a pair
  bool header_done_ = false;
};

// Runs the batch over the request with `services` (the platform's, made by
// the caller; its standard output and error are replaced here) and hands
// each write's rows to `sink` on the thread that runs it. Returns the
// batch's exit status; `error_lines`, when given, gets what the batch would
// have said on standard error.
int run_batch_rows(const BatchRowsRequest& request, BatchServices services, const RowSink& sink,
                   std::vector<std::string>* error_lines = nullptr);

}  // namespace startoffset
