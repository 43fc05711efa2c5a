// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The rows of the batch program's report: one per directory, as CSV
// (RFC 4180 quoting, LF line ends) or JSON Lines.
#pragma once

#include <string>
#include <string_view>

#include "batch/batch_options.h"
#include "run/directory_run.h"

namespace startoffset {

struct BatchRow {
  std::string directory;
  // False when the directory could not be read and nothing was run: the
  // number fields are empty (CSV) or null (JSON Lines).
  bool has_numbers = false;
  DirectoryRun run;  // the numbers, status and detail
};

// The CSV header line, with its LF.
extern const char* const csv_header;

// Appends the row, with its line end, to `out`.
void append_row(std::string& out, const BatchRow& row, RowFormat format);

// When the start offset is not a number or is infinite ("nan", "-nan",
// "inf", "-inf"), says so in the detail ("start offset is -nan", after the
// problems of the parameter files and before a failed write) and makes an
// ok row a warning: the file is written all the same.
void note_start_offset_not_finite(DirectoryRun& run);

// `text` with each control character replaced by '?', so that a name
// cannot move the cursor, retitle the terminal it is shown on or reorder
// what is shown around it: the bytes below 0x20 and 0x7F, the C1 controls
// (U+0080 to U+009F as UTF-8, and the bytes 0x80 to 0x9F that are no part
// of valid UTF-8) and the bidirectional marks U+202A to U+202E and U+2066
// to U+2069. Every other byte stays as it is.
std::string terminal_safe(std::string_view text);

// The word for a status: "ok", "warning" or "error".
const char* status_word(DirectoryStatus status);

// Appends `text` as a JSON string body (without the quotes): '"', '\' and
// control characters escaped, valid UTF-8 kept as it is, and each byte that
// is not part of a valid UTF-8 sequence (a stray continuation byte, a
// truncated or overlong sequence, a surrogate, beyond U+10FFFF) written as
// \ufffd, so that every line is valid JSON whatever the bytes of a name.
void append_json_string(std::string& out, std::string_view text);

// Appends `text` as a CSV field: quoted when it holds a comma, a quote, CR
// or LF, with quotes doubled.
void append_csv_field(std::string& out, std::string_view text);

}  // namespace startoffset
