// A terminal's answers to the cursor position query ESC [ 6 n and to the
// primary device attributes query ESC [ c, found among the bytes read back
// from the terminal, where keys that the user typed may stand around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace startoffset {

// Where an answer stands in the bytes read.
struct AnswerPlace {
  std::size_t offset;
  std::size_t length;
};

// The answer to ESC [ 6 n: ESC [ row ; column R, both counted from 1.
struct CursorReport {
  AnswerPlace place;
  std::int32_t row;
  std::int32_t column;
};

namespace answer_detail {

// A number of 1 to 5 digits (5 keep it in range) at `at`, followed by
// `end`; moves `at` past the end byte.
inline std::optional<std::int32_t> number_then(std::string_view bytes, std::size_t& at, char end) {
  std::int32_t value = 0;
  std::size_t digits = 0;
  while (at + digits < bytes.size() && bytes[at + digits] >= '0' && bytes[at + digits] <= '9') {
    if (digits == 5) return std::nullopt;
    value = value * 10 + (bytes[at + digits] - '0');
    ++digits;
  }
  if (digits == 0 || at + digits == bytes.size() || bytes[at + digits] != end) return std::nullopt;
  at += digits + 1;
  return value;
}

// The cursor report that starts at `escape`, if one does.
inline std::optional<CursorReport> cursor_report_at(std::string_view bytes, std::size_t escape) {
  std::size_t at = escape + 1;
  if (at >= bytes.size() || bytes[at] != '[') return std::nullopt;
  ++at;
  const auto row = number_then(bytes, at, ';');
  if (!row) return std::nullopt;
  const auto column = number_then(bytes, at, 'R');
  if (!column) return std::nullopt;
  return CursorReport{{escape, at - escape}, *row, *column};
}

// The device attributes answer ESC [ ? digits and semicolons c that starts
// at `escape`, if one does.
inline std::optional<AnswerPlace> device_attributes_at(std::string_view bytes,
                                                       std::size_t escape) {
  std::size_t at = escape + 1;
  if (at + 1 >= bytes.size() || bytes[at] != '[' || bytes[at + 1] != '?') return std::nullopt;
  at += 2;
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) ++at;
  if (at == bytes.size() || bytes[at] != 'c') return std::nullopt;
  return AnswerPlace{escape, at + 1 - escape};
}

}  // namespace answer_detail

// The last complete cursor report in `bytes`.
//   "\x1b[12;5R" -> at 0, row 12, column 5; "ab\x1b[1;1Rcd" -> at 2;
//   "\x1b[A" -> nothing, "\x1b[;5R" -> nothing, "\x1b[12;5" -> nothing
inline std::optional<CursorReport> find_cursor_report(std::string_view bytes) {
  for (std::size_t escape = bytes.rfind('\x1b'); escape != std::string_view::npos;
       escape = escape == 0 ? std::string_view::npos : bytes.rfind('\x1b', escape - 1)) {
    if (const auto report = answer_detail::cursor_report_at(bytes, escape)) return report;
  }
  return std::nullopt;
}

// The last complete device attributes answer in `bytes`.
//   "\x1b[?62;22c" -> {0, 9}; "x\x1b[?6cy" -> {1, 5}; "\x1b[?62" -> nothing
inline std::optional<AnswerPlace> find_device_attributes(std::string_view bytes) {
  for (std::size_t escape = bytes.rfind('\x1b'); escape != std::string_view::npos;
       escape = escape == 0 ? std::string_view::npos : bytes.rfind('\x1b', escape - 1)) {
    if (const auto place = answer_detail::device_attributes_at(bytes, escape)) return place;
  }
  return std::nullopt;
}

}  // namespace startoffset
