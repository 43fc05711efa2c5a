// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/row_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "run/run.h"
#include "text/utf8.h"

namespace startoffset {

const char* status_word(DirectoryStatus status) {
  switch (status) {
    case DirectoryStatus::ok:
      return "ok";
    case DirectoryStatus::warning:
      return "warning";
    case DirectoryStatus::error:
      break;
  }
  return "error";
}

void append_csv_field(std::string& out, std::string_view text) {
  // One pass over the text (find_first_of looks each byte up in the set).
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = valid_utf8_length(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex_digits[byte >> 4];
          out += hex_digits[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
}

namespace {

void add_problem(std::string& detail, std::string_view problem) {
  if (!detail.empty()) detail += "; ";
  detail += problem;
}

// "FILE missing", "FILE unreadable: REASON" or "FILE holds N of M items";
// nothing for a file that gave every item.
void add_file_problem(std::string& detail, const ParameterFileReport& file) {
  const std::string name = file.name;
  // The order decides which problem is told: the item count is looked at only when the file opened
  // and no read failed.
  if (!file.opened) {
    add_problem(detail, file.missing ? name + " missing" : name + " unreadable: " + file.error);
  } else if (file.read_failed) {
    add_problem(detail, name + " unreadable: " + file.error);
  } else if (file.items_read < file.items_wanted) {
    add_problem(detail, name + " holds " + std::to_string(file.items_read) + " of " +
                            std::to_string(file.items_wanted) + " items");
  }
}

// True exactly when add_file_problem adds nothing. Change the two together, or a row could have a
// warning status without its reason in the detail.
bool is_whole(const ParameterFileReport& file) {
  return file.opened && !file.read_failed && file.items_read >= file.items_wanted;
}

// Whether anything was run: the numbers mean something.
bool has_numbers(const BatchRow& row) { return row.name_problem == nullptr && !row.run.unreadable; }

}  // namespace

DirectoryStatus row_status(const BatchRow& row) {
  const DirectoryRun& run = row.run;
  // Errors are tested before warnings, so a failed write outranks a short parameter file in the
  // same row.
  if (!has_numbers(row) || run.write_failure) return DirectoryStatus::error;
  if (!is_whole(run.fft) || !is_whole(run.sr) || run.leftover_removed ||
      run.start_offset_not_finite) {
    return DirectoryStatus::warning;
  }
  return DirectoryStatus::ok;
}

std::string row_detail(const BatchRow& row) {
  // These two early returns match the two conditions of has_numbers, so the facts below are
  // gathered only for a directory that was run.
  if (row.name_problem != nullptr) return row.name_problem;
  const DirectoryRun& run = row.run;
  if (run.unreadable) return "cannot read directory: " + *run.unreadable;
  std::string detail;
  add_file_problem(detail, run.fft);
  add_file_problem(detail, run.sr);
  if (run.leftover_removed) add_problem(detail, leftover_removed_text);
  if (run.start_offset_not_finite) add_problem(detail, "start offset is " + run.start_offset);
  // The one fact here that does not change the status: a row that is ok can still have this
  // detail.
  if (run.unchanged) add_problem(detail, "unchanged");
  if (run.write_failure) {
    add_problem(detail,
                std::string("cannot write ") + output_file_name + ": " + *run.write_failure);
  }
  return detail;
}

namespace {

// A character that controls a terminal or reorders or breaks the line
// around it, as the valid UTF-8 sequence of two or three bytes that it
// is: the C1 controls (U+0080 to U+009F), every bidirectional control
// (the marks U+061C, U+200E and U+200F, the embeddings and overrides
// U+202A to U+202E, the isolates U+2066 to U+2069), the line and
// paragraph separators (U+2028, U+2029) and the byte-order mark (U+FEFF).
bool is_control_sequence(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  if (sequence.size() == 2) {
    return (byte(0) == 0xC2 && byte(1) <= 0x9F) || (byte(0) == 0xD8 && byte(1) == 0x9C);
  }
  if (sequence.size() != 3) return false;
  if (byte(0) == 0xEF) return byte(1) == 0xBB && byte(2) == 0xBF;
  if (byte(0) != 0xE2) return false;
  return (byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F)) ||
         (byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE) ||
         (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = valid_utf8_length(text, at);
    if (length > 1) {
      const std::string_view sequence = text.substr(at, length);
      if (is_control_sequence(sequence)) {
        safe += '?';
      } else {
        safe += sequence;
      }
      at += length;
      continue;
    }
    // A single byte: ASCII, or one that is no part of valid UTF-8 (a
    // terminal that reads bytes as Latin-1 takes 0x80 to 0x9F as C1).
    const bool control = byte < 0x20 || byte == 0x7F || (length == 0 && byte <= 0x9F);
    safe += control ? '?' : text[at];
    ++at;
  }
  return safe;
}

namespace {

// The row's values, one for each of row_columns in its order: nothing for
// a number of a row where nothing was run. The detail is made into
// `detail`, which the values refer to.
using RowValues = std::array<std::optional<std::string_view>, std::size(row_columns)>;
RowValues row_values(const BatchRow& row, std::string& detail) {
  const DirectoryRun& run = row.run;
  const bool numbers_made = has_numbers(row);
  const auto number = [numbers_made](const std::string& text) {
    return numbers_made ? std::optional<std::string_view>(text) : std::nullopt;
  };
  detail = row_detail(row);
  return {row.directory,      number(run.span), number(run.clock), number(run.mark),
          number(run.start_offset), status_word(row_status(row)), detail};
}

}  // namespace

void append_csv_row(std::string& out, const BatchRow& row) {
  std::string detail;
  const RowValues values = row_values(row, detail);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    if (values[i]) append_csv_field(out, *values[i]);
  }
  out += '\n';
}

void append_jsonl_row(std::string& out, const BatchRow& row) {
  std::string detail;
  const RowValues values = row_values(row, detail);
  out += '{';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    out += '"';
    out += row_columns[i];
    out += "\":";
    if (!values[i]) {
      out += "null";
      continue;
    }
    out += '"';
    append_json_string(out, *values[i]);
    out += '"';
  }
  out += "}\n";
}

const RowFormatEntry& row_format_entry(RowFormat format) {
  for (const RowFormatEntry& entry : row_formats) {
    if (entry.format == format) return entry;
  }
  return row_formats[0];
}

}  // namespace startoffset
