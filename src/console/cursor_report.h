// A terminal's answer to the cursor position query ESC [ 6 n, found among
// the bytes read back from the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace startoffset {

// A terminal's answer to the cursor position query ESC [ 6 n is
// ESC [ row ; column R, both counted from 1.
struct CursorReport {
  std::size_t offset;  // where the answer starts in the bytes read
  std::int32_t row;
  std::int32_t column;
};

// The answer at the very end of `bytes`, if it ends with one. What comes
// before it is input that the user typed ahead (keys such as ESC [ A
// included).
//   "\x1b[12;5R" -> {0, 12, 5}, "ab\x1b[1;1R" -> {2, 1, 1},
//   "\x1b[A" -> nothing, "\x1b[;5R" -> nothing
inline std::optional<CursorReport> find_cursor_report(std::string_view bytes) {
  const std::size_t escape = bytes.rfind('\x1b');
  if (escape == std::string_view::npos) return std::nullopt;
  std::string_view rest = bytes.substr(escape + 1);
  if (rest.empty() || rest.front() != '[') return std::nullopt;
  rest.remove_prefix(1);
  // A number of 1 to 5 digits followed by `end`; 5 digits keep it in range.
  const auto number = [&rest](char end) -> std::optional<std::int32_t> {
    std::int32_t value = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      if (digits == 5) return std::nullopt;
      value = value * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits == rest.size() || rest[digits] != end) return std::nullopt;
    rest.remove_prefix(digits + 1);
    return value;
  };
  const auto row = number(';');
  if (!row) return std::nullopt;
  const auto column = number('R');
  if (!column || !rest.empty()) return std::nullopt;
  return CursorReport{escape, *row, *column};
}

}  // namespace startoffset
