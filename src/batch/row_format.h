// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The rows of the batch program's report: one per directory, as CSV
// (RFC 4180 quoting, LF line ends) or JSON Lines.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "run/directory_run.h"

namespace startoffset {

struct BatchRow {
  std::string directory;
  // A part of the list that names no directory: why; nothing was run.
  const char* name_problem = nullptr;
  DirectoryRun run;  // what the run found
};

// The row's status: error for a name problem, a directory that cannot be
// read or a failed write; warning for a parameter file missing, unreadable
// or short, a leftover removed or a start offset that is not finite; ok
// otherwise ("unchanged" alone is ok).
DirectoryStatus row_status(const BatchRow& row);

// The row's detail: empty for ok. A name problem or a directory that
// cannot be read is said alone ("name too long", "cannot read directory:
// REASON"). Otherwise each fact that holds, joined by "; ", in this order:
// the problem of fft.txt, then of sr.txt, each one of
//   "fft.txt missing"                the open failed: nothing is there
//   "sr.txt unreadable: Is a directory"   another failed open, or a
//                                    failed read (REASON the system's)
//   "sr.txt holds 2 of 3 items"      the input ended before item 3 began
//                                    (an empty item, as of an empty
//                                    line, counts as an item)
// then
//   "removed a leftover temporary from an interrupted run"
//   "start offset is -nan"           also nan, inf, -inf
//   "unchanged"                      the file was kept as it was: what
//                                    became of the file comes last
//   "cannot write startoffset.txt: REASON"
std::string row_detail(const BatchRow& row);

// The columns of a row, in their order: the CSV header's names and the
// JSON Lines keys.
inline constexpr std::string_view row_columns[] = {
    "directory", "span", "clock", "mark", "start_offset", "status", "detail"};

// The CSV header: the columns joined by commas, with its LF.
inline constexpr auto csv_header = [] {
  constexpr std::size_t size = [] {
    std::size_t total = 0;
    for (const std::string_view column : row_columns) total += column.size() + 1;
    return total;
  }();
  std::array<char, size> text{};
  std::size_t at = 0;
  for (const std::string_view column : row_columns) {
    if (at != 0) text[at++] = ',';
    for (const char c : column) text[at++] = c;
  }
  text[at] = '\n';
  return text;
}();

// Each appends the row, with its line end, to `out`: the directory, the
// four numbers as the run made their texts (empty in CSV, null in JSON
// Lines, where nothing was run), the status and the detail.
void append_csv_row(std::string& out, const BatchRow& row);
void append_jsonl_row(std::string& out, const BatchRow& row);

enum class RowFormat { csv, jsonl };

// The row formats, the default first, one entry each: the name --format
// takes (and its help and its refusal show), the extension of
// --output-stem and of a part of --merge, the line that stands before the
// rows (with its LF; none for JSON Lines), and the function that appends
// a row.
struct RowFormatEntry {
  RowFormat format;
  std::string_view name;
  std::string_view extension;
  std::string_view header;
  void (*append)(std::string& out, const BatchRow& row);
};
inline constexpr RowFormatEntry row_formats[] = {
    {RowFormat::csv, "csv", "csv", {csv_header.data(), csv_header.size()}, append_csv_row},
    {RowFormat::jsonl, "jsonl", "jsonl", "", append_jsonl_row}};

// The entry of a format.
const RowFormatEntry& row_format_entry(RowFormat format);

// The name of a format: "csv", "jsonl".
inline std::string_view row_format_name(RowFormat format) { return row_format_entry(format).name; }

// Appends the row in `format`, with its line end, to `out`.
inline void append_row(std::string& out, const BatchRow& row, RowFormat format) {
  row_format_entry(format).append(out, row);
}

// `text` with each control character replaced by '?', so that a name
// cannot move the cursor, retitle the terminal it is shown on or reorder
// what is shown around it: the bytes below 0x20 and 0x7F, the C1 controls
// (U+0080 to U+009F as UTF-8, and the bytes 0x80 to 0x9F that are no part
// of valid UTF-8), every bidirectional control (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), the line and paragraph separators
// U+2028 and U+2029, and the byte-order mark U+FEFF. Every other byte
// stays as it is.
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
