// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/row_format.h"

#include <cstdint>
#include <string>

#include "run/run.h"

namespace startoffset {
namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void append_json_field(std::string& out, const char* name, std::string_view text, bool last) {
  out += '"';
  out += name;
  out += "\":\"";
  append_json_string(out, text);
  out += last ? "\"" : "\",";
}

}  // namespace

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
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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
    const std::size_t length = utf8_sequence_length(text, i);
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
  if (!file.opened) {
    add_problem(detail, file.missing ? name + " missing" : name + " unreadable: " + file.error);
  } else if (file.read_failed) {
    add_problem(detail, name + " unreadable: " + file.error);
  } else if (file.items_read < file.items_wanted) {
    add_problem(detail, name + " holds " + std::to_string(file.items_read) + " of " +
                            std::to_string(file.items_wanted) + " items");
  }
}

bool is_whole(const ParameterFileReport& file) {
  return file.opened && !file.read_failed && file.items_read >= file.items_wanted;
}

// Whether anything was run: the numbers mean something.
bool has_numbers(const BatchRow& row) { return row.name_problem == nullptr && !row.run.unreadable; }

}  // namespace

DirectoryStatus row_status(const BatchRow& row) {
  const DirectoryRun& run = row.run;
  if (!has_numbers(row) || run.write_failure) return DirectoryStatus::error;
  if (!is_whole(run.fft) || !is_whole(run.sr) || run.leftover_removed ||
      run.start_offset_not_finite) {
    return DirectoryStatus::warning;
  }
  return DirectoryStatus::ok;
}

std::string row_detail(const BatchRow& row) {
  if (row.name_problem != nullptr) return row.name_problem;
  const DirectoryRun& run = row.run;
  if (run.unreadable) return "cannot read directory: " + *run.unreadable;
  std::string detail;
  add_file_problem(detail, run.fft);
  add_file_problem(detail, run.sr);
  if (run.leftover_removed) add_problem(detail, leftover_removed_text);
  if (run.start_offset_not_finite) add_problem(detail, "start offset is " + run.start_offset);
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
    const std::size_t length = utf8_sequence_length(text, at);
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

void append_row(std::string& out, const BatchRow& row, RowFormat format) {
  const DirectoryRun& run = row.run;
  const bool numbers_made = has_numbers(row);
  const std::string* const numbers[] = {&run.span, &run.clock, &run.mark, &run.start_offset};
  static constexpr const char* number_names[] = {"span", "clock", "mark", "start_offset"};
  const char* const status = status_word(row_status(row));
  const std::string detail = row_detail(row);
  if (format == RowFormat::csv) {
    append_csv_field(out, row.directory);
    for (const std::string* number : numbers) {
      out += ',';
      if (numbers_made) out += *number;
    }
    out += ',';
    out += status;
    out += ',';
    append_csv_field(out, detail);
    out += '\n';
    return;
  }
  out += '{';
  append_json_field(out, "directory", row.directory, false);
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    if (numbers_made) {
      append_json_field(out, number_names[i], *numbers[i], false);
    } else {
      out += '"';
      out += number_names[i];
      out += "\":null,";
    }
  }
  append_json_field(out, "status", status, false);
  append_json_field(out, "detail", detail, true);
  out += "}\n";
}

}  // namespace startoffset
