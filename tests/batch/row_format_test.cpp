// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The rows: CSV quoting, JSON string escaping (also of bytes that are not
// UTF-8) and the fields of whole rows.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "batch/row_format.h"

namespace startoffset {
namespace {

TEST(RowFormat, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain/dir name", "plain/dir name"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\"", "\"\"\"\""},
      {"tab\tand 'single'", "tab\tand 'single'"},
  };
  for (const auto& row : cases) {
    std::string out;
    append_csv_field(out, row.text);
    EXPECT_EQ(out, row.field) << row.text;
  }
}

TEST(RowFormat, JsonStringsEscapeAndReplaceEveryByteThatIsNotUtf8) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", "plain"},
      {"q\"b\\s/", "q\\\"b\\\\s/"},
      {"\n\r\t\b\f", "\\n\\r\\t\\u0008\\u000c"},
      {std::string("nul\0x\x1f\x7f", 7), "nul\\u0000x\\u001f\x7f"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"latin1 \xe9t\xe9", "latin1 \\ufffdt\\ufffd"},
      {"\xff\xfe", "\\ufffd\\ufffd"},
      {"stray \x80\xbf", "stray \\ufffd\\ufffd"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd"},
      {"surrogate \xed\xa0\x80", "surrogate \\ufffd\\ufffd\\ufffd"},
      {"too high \xf4\x90\x80\x80", "too high \\ufffd\\ufffd\\ufffd\\ufffd"},
      {"cut \xe2\x82", "cut \\ufffd\\ufffd"},
      {"cut then ascii \xe2x", "cut then ascii \\ufffdx"},
      {"highest \xf4\x8f\xbf\xbf", "highest \xf4\x8f\xbf\xbf"},
      // The lowest lead of a two-byte sequence, and the last characters
      // before the surrogates, are kept; the leads below are overlong.
      {"10\xc2\xb0\x43", "10\xc2\xb0\x43"},  // 10 degrees C
      {"before \xed\x9f\xbf", "before \xed\x9f\xbf"},
      {"overlong \xc1\xbf", "overlong \\ufffd\\ufffd"},
      {"last surrogate \xed\xbf\xbf", "last surrogate \\ufffd\\ufffd\\ufffd"},
  };
  for (const auto& row : cases) {
    std::string out;
    append_json_string(out, row.text);
    EXPECT_EQ(out, row.json) << row.text;
  }
}

TEST(RowFormat, RowsHoldTheNumbersInTheTextFormOfTheOutputFile) {
  BatchRow row;
  row.directory = "rec, \"1\"";
  row.has_numbers = true;
  row.run.span = 9.28798198699951171875F;
  row.run.clock = 143512.0F;
  row.run.mark = -std::numeric_limits<float>::quiet_NaN();
  row.run.start_offset = 12345678.0F;
  row.run.status = DirectoryStatus::warning;
  row.run.detail = "sr.txt holds 2 of 3 items";
  std::string csv;
  append_row(csv, row, RowFormat::csv);
  EXPECT_EQ(csv,
            "\"rec, \"\"1\"\"\",9.287982,143512,-nan,1.234568e+07,warning,"
            "sr.txt holds 2 of 3 items\n");
  std::string jsonl;
  append_row(jsonl, row, RowFormat::jsonl);
  EXPECT_EQ(jsonl,
            "{\"directory\":\"rec, \\\"1\\\"\",\"span\":\"9.287982\",\"clock\":\"143512\","
            "\"mark\":\"-nan\",\"start_offset\":\"1.234568e+07\",\"status\":\"warning\","
            "\"detail\":\"sr.txt holds 2 of 3 items\"}\n");
}

TEST(RowFormat, ARowWithoutARunHasNoNumbers) {
  BatchRow row;
  row.directory = "gone";
  row.run.status = DirectoryStatus::error;
  row.run.detail = "cannot read directory: No such file or directory";
  std::string csv;
  append_row(csv, row, RowFormat::csv);
  EXPECT_EQ(csv, "gone,,,,,error,cannot read directory: No such file or directory\n");
  std::string jsonl;
  append_row(jsonl, row, RowFormat::jsonl);
  EXPECT_EQ(jsonl,
            "{\"directory\":\"gone\",\"span\":null,\"clock\":null,\"mark\":null,"
            "\"start_offset\":null,\"status\":\"error\","
            "\"detail\":\"cannot read directory: No such file or directory\"}\n");
  EXPECT_STREQ(status_word(DirectoryStatus::ok), "ok");
}

// A start offset that is not a finite number: a warning (an error stays
// one), said in the detail after the files' problems and before a failed
// write. The NaN's sign is read from its text, not from arithmetic.
TEST(RowFormat, AStartOffsetThatIsNotFiniteIsAWarning) {
  // The NaNs from their bits: a negation might not keep them.
  const auto nan = std::bit_cast<float>(std::uint32_t{0x7FC00000});
  const auto minus_nan = std::bit_cast<float>(std::uint32_t{0xFFC00000});
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float start_offset;
    DirectoryStatus status;
    const char* detail;
    DirectoryStatus status_after;
    const char* detail_after;
  } cases[] = {
      {295.887F, DirectoryStatus::ok, "", DirectoryStatus::ok, ""},
      {minus_nan, DirectoryStatus::ok, "", DirectoryStatus::warning, "start offset is -nan"},
      {nan, DirectoryStatus::warning, "sr.txt missing", DirectoryStatus::warning,
       "sr.txt missing; start offset is nan"},
      {inf, DirectoryStatus::ok, "", DirectoryStatus::warning, "start offset is inf"},
      {-inf, DirectoryStatus::error,
       "fft.txt missing; cannot write startoffset.txt: Is a directory", DirectoryStatus::error,
       "fft.txt missing; start offset is -inf; cannot write startoffset.txt: Is a directory"},
      {nan, DirectoryStatus::error, "cannot write startoffset.txt: Is a directory",
       DirectoryStatus::error, "start offset is nan; cannot write startoffset.txt: Is a directory"},
      // A re-run whose old file holds the value already: still a warning.
      {nan, DirectoryStatus::ok, "unchanged", DirectoryStatus::warning,
       "start offset is nan; unchanged"},
      {inf, DirectoryStatus::warning, "fft.txt missing; unchanged", DirectoryStatus::warning,
       "fft.txt missing; start offset is inf; unchanged"},
  };
  for (const auto& row : cases) {
    DirectoryRun run;
    run.start_offset = row.start_offset;
    run.status = row.status;
    run.detail = row.detail;
    note_start_offset_not_finite(run);
    EXPECT_EQ(run.status, row.status_after) << row.detail_after;
    EXPECT_EQ(run.detail, row.detail_after);
  }
}

}  // namespace
}  // namespace startoffset
