// Finding the terminal's cursor position report among the bytes read.
#include <gtest/gtest.h>

#include <string_view>

#include "console/cursor_report.h"

namespace startoffset {
namespace {

struct ReportRow {
  std::string_view bytes;
  bool found;
  std::size_t offset;
  std::int32_t row;
  std::int32_t column;
};

constexpr ReportRow report_rows[] = {
    {"\x1b[12;5R", true, 0, 12, 5},        // the answer alone
    {"ls -l\x1b[1;1R", true, 5, 1, 1},     // typed ahead: handed back
    {"\x1b[A\x1b[3;40R", true, 3, 3, 40},  // an arrow key typed ahead
    {"\x1b[12;5", false, 0, 0, 0},         // not complete yet
    {"\x1b[A", false, 0, 0, 0},            // a key, not an answer
    {"\x1b[;5R", false, 0, 0, 0},          // the row missing
    {"\x1b[12R", false, 0, 0, 0},          // the column missing
    {"\x1b[1;2;3R", false, 0, 0, 0},       // a third number
    {"\x1b[1;123456R", false, 0, 0, 0},    // too many digits to be a column
    {"\x1b[12;5Rx", false, 0, 0, 0},       // not at the end
    {"[12;5R", false, 0, 0, 0},            // no escape
    {"\x1bO12;5R", false, 0, 0, 0},        // not a control sequence
};

TEST(CursorReport, FoundOnlyAsACompleteAnswerAtTheEnd) {
  for (const ReportRow& row : report_rows) {
    SCOPED_TRACE(std::string(row.bytes.substr(1)));
    const auto report = find_cursor_report(row.bytes);
    ASSERT_EQ(report.has_value(), row.found);
    if (!report) continue;
    EXPECT_EQ(report->offset, row.offset);
    EXPECT_EQ(report->row, row.row);
    EXPECT_EQ(report->column, row.column);
  }
}

}  // namespace
}  // namespace startoffset
