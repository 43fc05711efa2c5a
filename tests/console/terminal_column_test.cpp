// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Finding the terminal's answers among the bytes read back, and parting
// them from the keys that the user typed around them, in memory that does
// not grow with what the terminal sends.
#include "console/terminal_column.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace startoffset {
namespace {

struct ReaderRow {
  std::string_view bytes;
  bool complete;
  int column;  // 0: no report found
  std::string_view keys;
};

constexpr ReaderRow reader_rows[] = {
    {"\x1b[3;7R\x1b[?62;22c", true, 7, ""},
    {"ls\x1b[3;7Rx\x1b[?6cy", true, 7, "lsxy"},
    {"\x1b[3;7R", false, 7, ""},                    // no second answer: the report counts
    {"\x1b[12;5", false, 0, "\x1b[12;5"},           // cut short: keys
    {"ab\x1b[A", false, 0, "ab\x1b[A"},             // an arrow key, not an answer
    {"\x1b[A\x1b[3;40R", false, 40, "\x1b[A"},      // an arrow key before it
    {"\x1b[1;1R\x1b[3;4R", false, 4, "\x1b[1;1R"},  // the last of two
    {"\x1b[1;1Rx\x1b[3;4Ry\x1b[?1c", true, 4, "\x1b[1;1Rxy"},
    {"\x1b[;5R", false, 0, "\x1b[;5R"},              // the row missing
    {"\x1b[12R", false, 0, "\x1b[12R"},              // the column missing
    {"\x1b[1;2;3R", false, 0, "\x1b[1;2;3R"},        // a third number
    {"\x1b[1;123456R", false, 0, "\x1b[1;123456R"},  // too many digits to be a column
    {"\x1b[123456;1R", false, 0, "\x1b[123456;1R"},  // too many to be a row
    {"\x1b[12345;7R", false, 7, ""},                 // a row of five digits is one
    {"\x1b[1;12345R", false, 12345, ""},             // and so is a column
    {"[12;5R", false, 0, "[12;5R"},                  // no escape
    {"\x1bO12;5R", false, 0, "\x1bO12;5R"},          // not a control sequence
    {"\x1b\x1b[2;9R", false, 9, "\x1b"},             // an escape key before it
    {"\x1b[?62;", false, 0, "\x1b[?62;"},            // the second answer not whole
    {"\x1b[?1;2c\x1b[5;5R", true, 0, "\x1b[5;5R"},   // a key after the end
};

TEST(CursorAnswerReader, AnswersPartedFromKeysInOrderHoweverTheBytesCome) {
  for (const ReaderRow& row : reader_rows) {
    SCOPED_TRACE(std::string(row.bytes.substr(row.bytes[0] == '\x1b' ? 1 : 0)));
    CursorAnswerReader whole;
    CursorAnswerReader byte_by_byte;
    EXPECT_EQ(whole.take(row.bytes), row.complete);
    for (const char byte : row.bytes) byte_by_byte.take(std::string_view(&byte, 1));
    for (CursorAnswerReader* reader : {&whole, &byte_by_byte}) {
      EXPECT_EQ(reader->complete(), row.complete);
      EXPECT_EQ(reader->column().value_or(0), row.column);
      EXPECT_EQ(reader->keys(), row.keys);
    }
  }
  CursorAnswerReader reader;
  reader.take("ls\x1b[3;7Rx\x1b[?6cy");
  EXPECT_EQ(reader.answer(), "\x1b[3;7R\x1b[?6c");
}

// A flood keeps the first terminal_keys_kept bytes of keys and drops the
// rest; the answers are still found after it.
TEST(CursorAnswerReader, AFloodKeepsTheFirstKeysAndStillEndsAtTheAnswer) {
  const std::string chunk(4096, 'k');
  CursorAnswerReader plain;
  plain.take("\x1b[5;4R");
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(plain.take(chunk));  // 1 MiB
  EXPECT_TRUE(plain.take("\x1b[?62;22c"));
  EXPECT_EQ(plain.column(), 4);
  EXPECT_EQ(plain.keys(), std::string(terminal_keys_kept, 'k'));

  // Cursor reports all along: the last one is the answer, the earlier ones
  // are keys, and an endless run of digits is no answer.
  std::string reports;
  for (int i = 0; i < 512; ++i) reports += "\x1b[1;1R";
  CursorAnswerReader flooded;
  flooded.take("ab");
  for (int i = 0; i < 400; ++i) flooded.take(reports);  // about 1.2 MiB
  flooded.take("\x1b[9;9R\x1b[?" + std::string(100000, '1'));
  EXPECT_FALSE(flooded.complete());
  EXPECT_EQ(flooded.column(), 9);
  const std::string keys = flooded.keys();
  EXPECT_EQ(keys.size(), terminal_keys_kept);
  EXPECT_EQ(keys.substr(0, 2 + 12), "ab\x1b[1;1R\x1b[1;1R");
}

TEST(CursorAnswerReader, OnlyTerminalsThatTakeEscapeSequencesAreAsked) {
  EXPECT_FALSE(term_takes_queries(nullptr));
  EXPECT_FALSE(term_takes_queries(""));
  EXPECT_FALSE(term_takes_queries("dumb"));
  EXPECT_FALSE(term_takes_queries("unknown"));
  EXPECT_TRUE(term_takes_queries("xterm-256color"));
  EXPECT_TRUE(term_takes_queries("screen"));
}

}  // namespace
}  // namespace startoffset
