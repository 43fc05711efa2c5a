#include "console/terminal_column.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/cursor_report.h"
#include "platform/terminal.h"

namespace startoffset {
namespace {

// Where the cursor position report starts, once it has come whole.
std::optional<std::size_t> cursor_report_start(std::string_view seen) {
  if (seen.empty() || seen.back() != 'R') return std::nullopt;
  const auto report = find_cursor_report(seen);
  if (!report) return std::nullopt;
  return report->offset;
}

}  // namespace

std::int32_t terminal_cursor_column() {
  const auto answer = ask_terminal("\x1b[6n", cursor_report_start);
  if (!answer) return 0;
  const auto report = find_cursor_report(*answer);
  return report && report->column > 0 ? report->column - 1 : 0;
}

}  // namespace startoffset
