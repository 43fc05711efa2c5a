// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch's rows read back from its CSV: every field as the row held it,
// whatever bytes the names hold and wherever a write cuts the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_rows.h"
#include "batch/row_format.h"

namespace startoffset {
namespace {

TEST(CsvRowReader, GivesBackEveryFieldWhereverTheTextIsCut) {
  const std::vector<std::string> names = {
      "plain", "a,b", "say \"hi\"", "\"", "two\nlines\r\n", std::string("nul\0\xff\xfe", 6), "",
      ",,\"\","};
  std::string text(row_formats[0].header);
  for (const std::string& name : names) {
    BatchRow row;
    row.directory = name;
    row.run.span = "9.287982";
    row.run.clock = "143512";
    row.run.mark = "-nan";
    row.run.start_offset = "295.887";
    row.run.write_failure = "Is a directory, \"quoted\"";
    append_row(text, row, RowFormat::csv);
  }
  for (const std::size_t piece : {text.size(), std::size_t{1}, std::size_t{7}}) {
    CsvRowReader reader;
    std::vector<RowFields> rows;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      reader.feed(std::string_view(text).substr(at, piece), rows);
    }
    ASSERT_EQ(rows.size(), names.size()) << piece;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(rows[i].directory, names[i]) << piece;
      EXPECT_EQ(rows[i].mark, "-nan");
      EXPECT_EQ(rows[i].start_offset, "295.887");
      EXPECT_EQ(rows[i].status, "error");
      EXPECT_EQ(rows[i].detail, "cannot write startoffset.txt: Is a directory, \"quoted\"");
    }
  }
}

TEST(BatchRows, ARequestTheBatchRefusesSaysWhy) {
  BatchRowsRequest request;
  request.roots = {"-r", "--help"};
  EXPECT_EQ(batch_rows_refusal(request), std::nullopt);  // names after "--", not options
  request.shard = "2/2";
  EXPECT_NE(batch_rows_refusal(request), std::nullopt);
  request.shard.reset();
  request.jobs = 0;
  EXPECT_NE(batch_rows_refusal(request), std::nullopt);
}

}  // namespace
}  // namespace startoffset
