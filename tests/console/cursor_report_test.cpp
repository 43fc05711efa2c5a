// Finding the terminal's answers among the bytes read back, and parting
// them from the keys that the user typed around them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/cursor_report.h"
#include "console/terminal_column.h"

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
    {"\x1b[12;5R", true, 0, 12, 5},          // the answer alone
    {"ls -l\x1b[1;1R", true, 5, 1, 1},       // typed ahead
    {"\x1b[A\x1b[3;40R", true, 3, 3, 40},    // an arrow key typed ahead
    {"\x1b[3;4Rls", true, 0, 3, 4},          // keys typed after it
    {"\x1b[1;1R\x1b[3;4R", true, 6, 3, 4},   // the last of two
    {"\x1b[12;5", false, 0, 0, 0},           // not complete yet
    {"\x1b[A", false, 0, 0, 0},              // a key, not an answer
    {"\x1b[;5R", false, 0, 0, 0},            // the row missing
    {"\x1b[12R", false, 0, 0, 0},            // the column missing
    {"\x1b[1;2;3R", false, 0, 0, 0},         // a third number
    {"\x1b[1;123456R", false, 0, 0, 0},      // too many digits to be a column
    {"[12;5R", false, 0, 0, 0},              // no escape
    {"\x1bO12;5R", false, 0, 0, 0},          // not a control sequence
};

TEST(CursorReport, TheLastCompleteReportIsFound) {
  for (const ReportRow& row : report_rows) {
    SCOPED_TRACE(std::string(row.bytes.substr(1)));
    const auto report = find_cursor_report(row.bytes);
    ASSERT_EQ(report.has_value(), row.found);
    if (!report) continue;
    EXPECT_EQ(report->place.offset, row.offset);
    EXPECT_EQ(report->row, row.row);
    EXPECT_EQ(report->column, row.column);
  }
}

struct SplitRow {
  std::string_view seen;
  bool time_is_up;
  bool complete;
  std::string_view answer;
  std::string_view keys;
};

constexpr SplitRow split_rows[] = {
    {"\x1b[3;7R\x1b[?62;22c", false, true, "\x1b[3;7R\x1b[?62;22c", ""},
    {"ls\x1b[3;7Rx\x1b[?6cy", false, true, "\x1b[3;7R\x1b[?6c", "lsxy"},
    {"\x1b[3;7R", false, false, "", ""},             // still waiting for the second answer
    {"\x1b[3;7R", true, false, "\x1b[3;7R", ""},     // the time is up: the report counts
    {"ab\x1b[A", true, false, "", "ab\x1b[A"},       // silent terminal: keys only
    {"\x1b[?62;", false, false, "", ""},             // the second answer not whole yet
    {"\x1b[?1;2c\x1b[5;5R", false, true, "\x1b[?1;2c", "\x1b[5;5R"},  // a key after the end
};

TEST(CursorReport, AnswersPartedFromKeysInOrder) {
  for (const SplitRow& row : split_rows) {
    SCOPED_TRACE(std::string(row.seen));
    const AnswerSplit parts = split_cursor_answers(row.seen, row.time_is_up);
    EXPECT_EQ(parts.complete, row.complete);
    if (!row.time_is_up && !row.complete) continue;
    EXPECT_EQ(parts.answer, row.answer);
    EXPECT_EQ(parts.keys, row.keys);
  }
}

TEST(CursorReport, OnlyTerminalsThatTakeEscapeSequencesAreAsked) {
  EXPECT_FALSE(term_takes_queries(nullptr));
  EXPECT_FALSE(term_takes_queries(""));
  EXPECT_FALSE(term_takes_queries("dumb"));
  EXPECT_FALSE(term_takes_queries("unknown"));
  EXPECT_TRUE(term_takes_queries("xterm-256color"));
  EXPECT_TRUE(term_takes_queries("screen"));
}

}  // namespace
}  // namespace startoffset
