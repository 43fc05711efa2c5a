#include "console/terminal_column.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/cursor_report.h"
#include "platform/terminal.h"

namespace startoffset {

bool term_takes_queries(const char* term) {
  if (term == nullptr) return false;
  const std::string_view name = term;
  return !name.empty() && name != "dumb" && name != "unknown";
}

AnswerSplit split_cursor_answers(std::string_view seen, bool time_is_up) {
  const std::optional<AnswerPlace> attributes = find_device_attributes(seen);
  if (!attributes && !time_is_up) return {};
  AnswerSplit parts;
  parts.complete = attributes.has_value();
  std::string_view before = seen;
  std::string_view after;
  if (attributes) {
    before = seen.substr(0, attributes->offset);
    after = seen.substr(attributes->offset + attributes->length);
  }
  if (const auto report = find_cursor_report(before)) {
    parts.answer = before.substr(report->place.offset, report->place.length);
    parts.keys = before.substr(0, report->place.offset);
    parts.keys += before.substr(report->place.offset + report->place.length);
  } else {
    parts.keys = before;
  }
  if (attributes) parts.answer += seen.substr(attributes->offset, attributes->length);
  parts.keys += after;
  return parts;
}

std::int32_t terminal_cursor_column() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before anything else runs
  if (!term_takes_queries(std::getenv("TERM"))) return 0;
  const auto answer = ask_terminal(cursor_column_query, split_cursor_answers);
  if (!answer) return 0;
  const auto report = find_cursor_report(*answer);
  return report && report->column > 0 ? report->column - 1 : 0;
}

}  // namespace startoffset
