// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The rows: CSV quoting, JSON string escaping (also of bytes that are not
// UTF-8), the fields of whole rows, and a run's facts as the status and
// the detail, in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "batch/row_format.h"
#include "output/number_format.h"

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

// What reaches a terminal: every control character one '?', the rest of
// the bytes (other UTF-8, and bytes above 0x9F that are no UTF-8) as they are.
TEST(RowFormat, NamesOnATerminalHoldNoControlCharacters) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain/d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac", "plain/d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac"},
      {"\x1b]0;title\x07 \x7f", "?]0;title? ?"},
      {"csi \xc2\x9b"
       "2J, nel \xc2\x85, next \xc2\xa0",
       "csi ?2J, nel ?, next \xc2\xa0"},
      {"raw \x9b"
       "2J \x80 \xa0 \xff",
       "raw ?2J ? \xa0 \xff"},
      {"cut \xc2", "cut \xc2"},
      // NOLINTNEXTLINE(misc-misleading-bidirectional): the marks are what is tested
      {"rlo \xe2\x80\xae"
       "txt.exe, lre \xe2\x80\xaa, pdf \xe2\x80\xac",
       "rlo ?txt.exe, lre ?, pdf ?"},
      // NOLINTNEXTLINE(misc-misleading-bidirectional): the isolates are what is tested
      {"isolates \xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9 \xe2\x81\xa5 \xe2\x80\xa7",
       "isolates ???? \xe2\x81\xa5 \xe2\x80\xa7"},
      // The marks (LRM, RLM, ALM), the line and paragraph separators and
      // the byte-order mark; their neighbours are kept.
      {"lrm \xe2\x80\x8e rlm \xe2\x80\x8f alm \xd8\x9c ls \xe2\x80\xa8 ps \xe2\x80\xa9 bom \xef\xbb\xbf",
       "lrm ? rlm ? alm ? ls ? ps ? bom ?"},
      {"zwj \xe2\x80\x8d, \xd8\x9b \xd8\x9d, \xef\xbb\xbe", "zwj \xe2\x80\x8d, \xd8\x9b \xd8\x9d, \xef\xbb\xbe"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(terminal_safe(row.text), row.shown) << row.text;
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

// The text a run makes of a number.
std::string text_of(float value) { return trim_leading_blanks(float32_to_text(value)); }

TEST(RowFormat, RowsHoldTheNumbersInTheTextFormOfTheOutputFile) {
  BatchRow row;
  row.directory = "rec, \"1\"";
  row.run.span = text_of(9.28798198699951171875F);
  row.run.clock = text_of(143512.0F);
  row.run.mark = text_of(-std::numeric_limits<float>::quiet_NaN());
  row.run.start_offset = text_of(12345678.0F);
  row.run.sr.items_read = 2;
  row.run.sr.items_wanted = 3;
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
  row.run.unreadable = "No such file or directory";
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
  BatchRow listed;
  listed.directory = "long...";
  listed.name_problem = "name too long";
  listed.run.start_offset = "1";
  csv.clear();
  append_row(csv, listed, RowFormat::csv);
  EXPECT_EQ(csv, "long...,,,,,error,name too long\n");
}

// The facts of a run, one letter each, for the tables below.
DirectoryRun run_of(std::string_view facts, const char* start_offset = "1") {
  DirectoryRun run;
  run.start_offset = start_offset;
  for (const char fact : facts) {
    switch (fact) {
      case 'f':  // fft.txt missing
        run.fft.opened = false;
        run.fft.missing = true;
        break;
      case 'u':  // sr.txt unreadable at the open
        run.sr.opened = false;
        run.sr.error = "Permission denied";
        break;
      case 'r':  // sr.txt unreadable at a read
        run.sr.read_failed = true;
        run.sr.error = "Input/output error";
        break;
      case 's':  // sr.txt short
        run.sr.items_read = 0;
        run.sr.items_wanted = 3;
        break;
      case 'l':
        run.leftover_removed = true;
        break;
      case 'n':
        run.start_offset_not_finite = true;
        break;
      case 'k':
        run.unchanged = true;
        break;
      case 'w':
        run.write_failure = "Is a directory";
        break;
      default:
        ADD_FAILURE() << "no fact " << fact;
    }
  }
  return run;
}

// Each kind of fact alone, and the cases a run meets: the files' problems
// first (fft.txt before sr.txt), then a leftover, the start offset, what
// became of the file ("unchanged" or the failed write) last. An error stays
// one; a start offset that is not finite makes an ok row a warning.
TEST(RowFormat, EachFactInItsPlace) {
  const struct {
    const char* facts;
    const char* start_offset;
    DirectoryStatus status;
    const char* detail;
  } cases[] = {
      {"", "295.887", DirectoryStatus::ok, ""},
      {"f", "1", DirectoryStatus::warning, "fft.txt missing"},
      {"u", "1", DirectoryStatus::warning, "sr.txt unreadable: Permission denied"},
      {"r", "1", DirectoryStatus::warning, "sr.txt unreadable: Input/output error"},
      {"s", "1", DirectoryStatus::warning, "sr.txt holds 0 of 3 items"},
      {"l", "1", DirectoryStatus::warning, "removed a leftover temporary from an interrupted run"},
      {"k", "1", DirectoryStatus::ok, "unchanged"},
      {"w", "1", DirectoryStatus::error, "cannot write startoffset.txt: Is a directory"},
      {"n", "-nan", DirectoryStatus::warning, "start offset is -nan"},
      {"fn", "nan", DirectoryStatus::warning, "fft.txt missing; start offset is nan"},
      {"n", "inf", DirectoryStatus::warning, "start offset is inf"},
      {"fnw", "-inf", DirectoryStatus::error,
       "fft.txt missing; start offset is -inf; cannot write startoffset.txt: Is a directory"},
      {"nw", "nan", DirectoryStatus::error,
       "start offset is nan; cannot write startoffset.txt: Is a directory"},
      // A re-run whose old file holds the value already: still a warning.
      {"nk", "nan", DirectoryStatus::warning, "start offset is nan; unchanged"},
      {"fnk", "inf", DirectoryStatus::warning, "fft.txt missing; start offset is inf; unchanged"},
      {"fsl", "1", DirectoryStatus::warning,
       "fft.txt missing; sr.txt holds 0 of 3 items; "
       "removed a leftover temporary from an interrupted run"},
  };
  for (const auto& row : cases) {
    BatchRow batch_row;
    batch_row.run = run_of(row.facts, row.start_offset);
    EXPECT_EQ(row_status(batch_row), row.status) << row.facts;
    EXPECT_EQ(row_detail(batch_row), row.detail) << row.facts;
  }
}

// Every set of facts: the detail holds each of them once, in the one order,
// whatever the others; the worst status wins; a directory that cannot be
// read, or a name of the list that names none, is said alone.
TEST(RowFormat, EveryCombinationOfFactsInOneOrder) {
  const struct {
    const char* text;
    DirectoryStatus status;
    char fact;
  } order[] = {
      {"fft.txt missing", DirectoryStatus::warning, 'f'},
      {"sr.txt holds 0 of 3 items", DirectoryStatus::warning, 's'},
      {"removed a leftover temporary from an interrupted run", DirectoryStatus::warning, 'l'},
      {"start offset is nan", DirectoryStatus::warning, 'n'},
      {"unchanged", DirectoryStatus::ok, 'k'},
      {"cannot write startoffset.txt: Is a directory", DirectoryStatus::error, 'w'},
  };
  constexpr unsigned sets = 1U << std::size(order);
  for (unsigned set = 0; set < sets; ++set) {
    std::string facts;
    std::string detail;
    DirectoryStatus status = DirectoryStatus::ok;
    for (std::size_t i = 0; i < std::size(order); ++i) {
      if ((set & (1U << i)) == 0) continue;
      facts += order[i].fact;
      detail += (detail.empty() ? "" : "; ") + std::string(order[i].text);
      status = std::max(status, order[i].status);
    }
    BatchRow row;
    row.run = run_of(facts, "nan");
    EXPECT_EQ(row_detail(row), detail) << facts;
    EXPECT_EQ(row_status(row), status) << facts;
    row.run.unreadable = "Permission denied";
    EXPECT_EQ(row_detail(row), "cannot read directory: Permission denied") << facts;
    EXPECT_EQ(row_status(row), DirectoryStatus::error) << facts;
    row.name_problem = "a name holding a NUL byte";
    EXPECT_EQ(row_detail(row), "a name holding a NUL byte") << facts;
    EXPECT_EQ(row_status(row), DirectoryStatus::error) << facts;
  }
}

}  // namespace
}  // namespace startoffset
