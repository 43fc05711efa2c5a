// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "console/console_sink.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/memory_screen_buffer.h"

namespace startoffset {
namespace {

using testing::MemoryScreenBuffer;

// Every case runs on a 60 x 6 buffer whose row r is filled with the digit r
// in attributes 0x70 (so moved, overwritten and blanked cells all show);
// new text is drawn in 0x1E.
constexpr std::int32_t buffer_width = 60;
// With window tops of 0 to 3 and windows of 3 or 4 rows, six rows leave room for a window to move
// down before the contents have to scroll.
constexpr std::int32_t buffer_height = 6;
// Differs from the new attributes, so a cell redrawn with the same character it already held can
// still be told from an untouched one.
constexpr std::uint16_t old_attributes = 0x70;
constexpr std::uint16_t new_attributes = 0x1E;

// The run's console line, write by write as the print statements make it,
// and the 50 cells it fills.
const std::vector<std::string> run_writes = {" 9.287982", "     ", " 143512",  "       ",
                                             " 2107.356", "     ", " 295.887", "\r\n"};
// The writes are 9, 5, 7, 7, 9, 5 and 8 cells wide, which makes the 50; drawn from column 4 they
// cover columns 4 to 53, hence the range 4, 54 in the first case.
const std::string run_line = " 9.287982      143512        2107.356      295.887";

// One row after the writes: `text`, then `rest` up to the right edge; the
// cells in [fresh_from, fresh_to) carry the attributes of new text, the
// others the attributes they had.
struct Row {
  // Counted from the top of the buffer, not of the window, and looked up after any scroll: when
  // the contents move up once, row 0 is expected to show the digit 1.
  std::int32_t row;
  std::string text;
  char rest;
  // Both ends default to 0, an empty range, so a row given without them must have kept its old
  // attributes in every cell.
  std::int32_t fresh_from = 0;
  std::int32_t fresh_to = 0;
};

// One scenario, run on a buffer of its own: the state at set-up, the writes, then what must be
// seen. Only the rows listed are compared, so a case has to name each row whose change, or lack of
// change, matters to it.
struct SinkCase {
  const char* name;
  std::int32_t window_top;  // at set-up
  std::int32_t window_rows;
  // Column first, then row, in buffer coordinates; the row may lie below the window, as in the
  // case that pulls the window down.
  CellPosition cursor;  // at set-up
  std::vector<std::string> writes;
  std::vector<Row> rows;
  CellPosition cursor_after;
  std::int32_t window_top_after;
  // True when text has exactly filled the last row of the region: the cursor stays on the last
  // cell and the move to the next row is still owed. Ten characters from column 50 of row 2 leave
  // the cursor at 59, 2 with this set.
  bool pending_after = false;
  std::int32_t resized_window_rows = 0;  // the user's resize after set-up; 0 for none
  bool info_fails = false;               // every query after set-up fails
  // Applies to drawn characters only. Cells that were blanked are expected in the new attributes
  // even where this differs, as it does in the failed query case.
  std::uint16_t drawn_attributes = new_attributes;
};

// NOLINTNEXTLINE(modernize-return-braced-init-list): braces would pick the list constructor
std::string digits(char digit, std::size_t count) { return std::string(count, digit); }

// clang-format off
const std::vector<SinkCase> sink_cases = {
    {.name = "run line drawn from the cursor, pads as blank cells",
     .window_top = 0, .window_rows = 3, .cursor = {4, 1},
     .writes = run_writes,
     .rows = {{1, "1111" + run_line, '1', 4, 54}, {2, "", '2'}},
     .cursor_after = {0, 2}, .window_top_after = 0},
    {.name = "line end on the window's last row moves the window down one row",
     .window_top = 0, .window_rows = 3, .cursor = {0, 2},
     .writes = run_writes,
     .rows = {{2, run_line, '2', 0, 50}, {3, "", '3'}},
     .cursor_after = {0, 3}, .window_top_after = 1},
    {.name = "line end on the buffer's last row moves the contents up, last row blank",
     .window_top = 3, .window_rows = 3, .cursor = {0, 5},
     .writes = run_writes,
     .rows = {{0, "", '1'}, {3, "", '4'}, {4, run_line, '5', 0, 50}, {5, "", ' ', 0, 60}},
     .cursor_after = {0, 5}, .window_top_after = 3},
    {.name = "text wraps at the right edge to column 0 of the next row",
     .window_top = 0, .window_rows = 3, .cursor = {55, 0},
     .writes = {"abcdefgh"},
     .rows = {{0, digits('0', 55) + "abcde", '0', 55, 60}, {1, "fgh", '1', 0, 3}},
     .cursor_after = {3, 1}, .window_top_after = 0},
    {.name = "text wrapping off the buffer's last row moves the contents up once",
     .window_top = 3, .window_rows = 3, .cursor = {55, 5},
     .writes = {"abcdefgh"},
     .rows = {{0, "", '1'}, {4, digits('5', 55) + "abcde", '5', 55, 60}, {5, "fgh", ' ', 0, 60}},
     .cursor_after = {3, 5}, .window_top_after = 3},
    {.name = "text filling the region's last row waits on its last cell",
     .window_top = 0, .window_rows = 3, .cursor = {50, 2},
     .writes = {"0123456789"},
     .rows = {{2, digits('2', 50) + "0123456789", '2', 50, 60}, {3, "", '3'}},
     .cursor_after = {59, 2}, .window_top_after = 0, .pending_after = true},
    {.name = "line end after an exact fill leaves one row between",
     .window_top = 0, .window_rows = 3, .cursor = {50, 2},
     .writes = {"0123456789", "\r\n"},
     .rows = {{2, digits('2', 50) + "0123456789", '2', 50, 60}, {3, "", '3'}, {4, "", '4'}},
     .cursor_after = {0, 4}, .window_top_after = 2},
    {.name = "a carriage return and text draw over the line",
     .window_top = 0, .window_rows = 3, .cursor = {0, 1},
     .writes = {"abc\rX"},
     .rows = {{1, "Xbc", '1', 0, 3}},
     .cursor_after = {1, 1}, .window_top_after = 0},
    {.name = "text, a line end and text in one write draw on two rows",
     .window_top = 0, .window_rows = 3, .cursor = {3, 1},
     .writes = {"ab\r\ncd", "e\nf"},
     .rows = {{1, "111ab", '1', 3, 5}, {2, "cde", '2', 0, 3}, {3, "f", '3', 0, 1}},
     .cursor_after = {1, 3}, .window_top_after = 1},
    {.name = "cursor below the window pulls the region and the window down",
     .window_top = 0, .window_rows = 3, .cursor = {0, 5},
     .writes = {"ab"},
     .rows = {{2, "", '2'}, {5, "ab", '5', 0, 2}},
     .cursor_after = {2, 5}, .window_top_after = 3},
    {.name = "line ends that pass the rows below move the region, then the contents",
     .window_top = 2, .window_rows = 3, .cursor = {0, 4},
     .writes = {"\n\n\n"},
     .rows = {{0, "", '2'}, {3, "", '5'}, {4, "", ' ', 0, 60}, {5, "", ' ', 0, 60}},
     .cursor_after = {0, 5}, .window_top_after = 3},
    {.name = "more than half of the buffer falling free",
     .window_top = 3, .window_rows = 3, .cursor = {0, 5},
     .writes = {"\n\n\n\n"},
     .rows = {{0, "", '4'}, {1, "", '5'}, {2, "", ' ', 0, 60}, {5, "", ' ', 0, 60}},
     .cursor_after = {0, 5}, .window_top_after = 3},
    {.name = "line ends past the buffer's height blank the region only",
     .window_top = 3, .window_rows = 3, .cursor = {0, 5},
     .writes = {"\n\n\n\n\n\n\n"},
     .rows = {{0, "", '0'}, {2, "", '2'}, {3, "", ' ', 0, 60}, {5, "", ' ', 0, 60}},
     .cursor_after = {0, 5}, .window_top_after = 3},
    // The region keeps its 4 rows; the console itself then drags the
    // 2-row window to the cursor.
    {.name = "resized window: the region's rows move up within it",
     .window_top = 0, .window_rows = 4, .cursor = {0, 3},
     .writes = {"ab\r\n"},
     .rows = {{0, "", '1'}, {2, "ab", '3', 0, 2}, {3, "", ' ', 0, 60}, {4, "", '4'}},
     .cursor_after = {0, 3}, .window_top_after = 2, .resized_window_rows = 2},
    {.name = "resized window: a scroll by the region's height blanks it",
     .window_top = 0, .window_rows = 4, .cursor = {0, 3},
     .writes = {"\n\n\n\n"},
     .rows = {{0, "", ' ', 0, 60}, {3, "", ' ', 0, 60}, {4, "", '4'}},
     .cursor_after = {0, 3}, .window_top_after = 2, .resized_window_rows = 2},
    // 80 columns: the 80 a's fill row 0 (20 of them beyond this buffer's
    // edge) and "bc" starts row 1.
    {.name = "failed query: 80 x 25 buffer, attribute 7, cursor at the region's top left",
     .window_top = 0, .window_rows = 3, .cursor = {10, 1},
     .writes = {std::string(80, 'a') + "bc"},
     .rows = {{0, digits('a', 60), 'a', 0, 60}, {1, "bc", '1', 0, 2}},
     .cursor_after = {2, 1}, .window_top_after = 0, .info_fails = true, .drawn_attributes = 7},
};
// clang-format on

void PrintTo(const SinkCase& c, std::ostream* out) { *out << c.name; }

class ConsoleSinkCase : public ::testing::TestWithParam<SinkCase> {};

// Prepares the buffer, takes the set-up snapshot, then applies the resize or the query failure,
// and only then writes. That order matters: the sink must start from the old window and meet the
// change during its writes.
TEST_P(ConsoleSinkCase, CellsCursorAndWindow) {
  const SinkCase& c = GetParam();
  MemoryScreenBuffer buffer(buffer_width, buffer_height, c.window_top, c.window_rows,
                            new_attributes);
  // The row number becomes a single character, which works for at most ten rows.
  for (std::int32_t row = 0; row < buffer_height; ++row) {
    buffer.fill_row(row, static_cast<char>('0' + row), old_attributes);
  }
  // Has to come before the query below, because the sink takes its starting column from that
  // snapshot.
  buffer.place_cursor(c.cursor);

  const auto at_set_up = buffer.query_info();
  ASSERT_TRUE(at_set_up);
  ConsoleSink sink(buffer, *at_set_up);
  EXPECT_EQ(sink.start().column, c.cursor.column);
  EXPECT_EQ(sink.start().line_width, static_cast<std::uint32_t>(buffer_width));
  // The window's edges are inclusive, hence the two subtractions of 1: a top of 0 and 2 rows give
  // a bottom of 1.
  if (c.resized_window_rows != 0) {
    buffer.place_window(
        {0, c.window_top, buffer_width - 1, c.window_top + c.resized_window_rows - 1});
  }
  // Switched on only after the set-up query, which would otherwise fail the assertion above before
  // a sink existed.
  buffer.fail_info_queries(c.info_fails);

  // Each piece is its own call, so the cursor and a pending line end have to carry over from one
  // write to the next.
  for (const std::string& bytes : c.writes) sink.write(bytes.data(), bytes.size());

  for (const Row& row : c.rows) {
    SCOPED_TRACE("row " + std::to_string(row.row));
    std::string expected = row.text;
    // Pads the text to the full 60 columns, so stray cells right of the text show as well: "1111"
    // and the run line make 54 characters, and six more of the digit 1 follow.
    expected.resize(buffer_width, row.rest);
    EXPECT_EQ(buffer.row_text(row.row), expected);
    for (std::int32_t column = 0; column < buffer_width; ++column) {
      const bool fresh = column >= row.fresh_from && column < row.fresh_to;
      // Decided from what the buffer holds, so a drawn space counts as blanked too. That agrees
      // with the sink, which is expected to treat pads as blank cells.
      const bool blanked = fresh && buffer.row_text(row.row)[column] == ' ';
      const std::uint16_t want =
          !fresh ? old_attributes : (blanked ? new_attributes : c.drawn_attributes);
      // Stops the case at its first wrong cell rather than reporting up to 60 per row; the cursor
      // and window checks below are then not reached.
      ASSERT_EQ(buffer.attribute(column, row.row), want) << "column " << column;
    }
  }
  EXPECT_EQ(buffer.cursor().column, c.cursor_after.column);
  EXPECT_EQ(buffer.cursor().row, c.cursor_after.row);
  // The sink may move the window but not change its height, so the bottom edge follows from the
  // expected top and the height last set, by the case or by the resize.
  const std::int32_t window_rows =
      c.resized_window_rows != 0 ? c.resized_window_rows : c.window_rows;
  EXPECT_EQ(buffer.window().top, c.window_top_after);
  EXPECT_EQ(buffer.window().bottom, c.window_top_after + window_rows - 1);
  EXPECT_EQ(buffer.window().left, 0);
  EXPECT_EQ(buffer.window().right, buffer_width - 1);
  EXPECT_EQ(sink.pending_line_end(), c.pending_after);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// two cases must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(ConsoleSink, ConsoleSinkCase, ::testing::ValuesIn(sink_cases),
                         [](const ::testing::TestParamInfo<SinkCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             const char ch = *p;
                             const bool word = (ch >= 'a' && ch <= 'z') ||
                                               (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
                             // A run of other characters becomes one underscore, and none is put
                             // at the front: "cursor, pads" turns into "cursor_pads".
                             if (word)
                               name += ch;
                             else if (!name.empty() && name.back() != '_')
                               name += '_';
                           }
                           return name;
                         });

// After a failed query the buffer is taken to be 25 rows high: line ends
// past an 80 x 25 buffer's last row then move the contents up one row,
// the last row blank, where a guess of another height would move the window
// past the buffer or scroll the wrong rows.
TEST(ConsoleSink, AFailedQueryTakesTheBufferTo25RowsHigh) {
  MemoryScreenBuffer buffer(80, 25, 22, 3, new_attributes);
  for (std::int32_t row = 0; row < 25; ++row) {
    buffer.fill_row(row, static_cast<char>('A' + row), old_attributes);
  }
  buffer.place_cursor({0, 24});
  ConsoleSink sink(buffer, *buffer.query_info());
  buffer.fail_info_queries(true);
  sink.write("\n\n\n", 3);  // from the region's top left, row 22, past row 24
  EXPECT_EQ(buffer.row_text(0), std::string(80, 'B'));
  EXPECT_EQ(buffer.row_text(23), std::string(80, 'Y'));
  EXPECT_EQ(buffer.row_text(24), std::string(80, ' '));
  EXPECT_EQ(buffer.cursor().row, 24);
  EXPECT_EQ(buffer.window().top, 22);
}

// Drawn bytes go to the buffer one row at a time and never more than the
// collection holds at once.
TEST(ConsoleSink, DrawsPerRowInCollectionsOfAtMost1024) {
  // The last field lists the size of each draw call in order, so both the splitting and the
  // sequence are checked.
  struct Case {
    std::int32_t width;
    std::size_t bytes;
    std::vector<std::size_t> draws;
  };
  // Both texts fit in four rows, so nothing scrolls: 250 cells at width 100 end in the third row,
  // and 2500 at width 3000 stay in the first, split as 1024 + 1024 + 452.
  const Case cases[] = {
      {100, 250, {100, 100, 50}},       // one draw per row touched
      {3000, 2500, {1024, 1024, 452}},  // a wide row takes several collections
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    MemoryScreenBuffer buffer(c.width, 4, 0, 4, new_attributes);
    ConsoleSink sink(buffer, *buffer.query_info());
    std::string text;
    // The alphabet's 26 letters divide neither 100 nor 1024, so a piece that is repeated, lost or
    // swapped puts wrong letters in the result. No spaces occur, which keeps text distinct from
    // blank cells.
    for (std::size_t i = 0; i < c.bytes; ++i) text += static_cast<char>('a' + i % 26);
    sink.write(text.data(), text.size());

    EXPECT_EQ(buffer.draws(), c.draws);
    std::string drawn;
    // Joined without separators, the rows give back the wrapped text as one string.
    for (std::int32_t row = 0; row < 4; ++row) drawn += buffer.row_text(row);
    EXPECT_EQ(drawn.substr(0, text.size()), text);
    // Beyond the text there must be only blanks, so a draw that runs past its count is caught.
    EXPECT_EQ(drawn.find_first_not_of(' ', text.size()), std::string::npos);
  }
}

}  // namespace
}  // namespace startoffset
