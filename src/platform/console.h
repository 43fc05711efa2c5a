// What a platform provides for channel 0: the console device of this
// process.
//
// - Standard output a console screen buffer (Windows): the text is drawn
//   into the buffer by the console sink; start column the cursor's, line
//   width the buffer's.
// - Standard output a terminal (POSIX): the bytes go to the terminal as they
//   are, and the terminal wraps and scrolls; start column from the
//   terminal's cursor position report (0 when it does not answer), line
//   width the terminal's (80 when unknown).
// - Anything else (a file, a pipe): the bytes go to standard output
//   unchanged and unbuffered; start column -1, line width 80.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "output/console_device.h"

namespace startoffset {

// A new device for this process's standard output. It looks at what
// standard output is when set_up() runs, not before.
std::unique_ptr<ConsoleDevice> make_console_device();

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
