// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program against the tool itself: a tree of varied directories
// is copied three times; the tool runs in each directory of one copy, the
// batch program (with the real run) over the others, with one job and with
// eight. Every row's numbers are the tool's console line, every directory
// ends up with the same files, byte for byte, a row is an error exactly
// where the tool could not write its file, and a warning where a parameter
// file fell short or the start offset is not a finite number.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch_fakes.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::Captured;
using testing::capturing_services;
using testing::read_file;
using testing::run_program;
using testing::write_file;
namespace fs = std::filesystem;

using testing::example_fft;
using testing::example_sr;

enum class Extra { none, output_directory, old_output, upper_output, upper_names };

struct DirectoryCase {
  const char* path;  // below the tree's base
  std::optional<std::string> fft;
  std::optional<std::string> sr;
  Extra extra;
  bool warning;  // a parameter file is missing or short
};

const DirectoryCase directory_cases[] = {
    {"example", example_fft, example_sr, Extra::none, false},
    {"values/a", "1 235959.5", "48000,1024,7", Extra::none, false},
    {"values/b", "0\n123456789\n", "0.5\n-3\n2147483647\n", Extra::none, false},
    {"values/c", "9,-1000", "-8000 16384 -12", Extra::none, false},
    {"values/d", "&HFF,1e30", "1e-3,&B101,&O17", Extra::none, false},
    {"values/e", "2 5959", "96000 2e9 3", Extra::none, false},
    {"missing_fft", std::nullopt, example_sr, Extra::none, true},
    {"missing_sr", example_fft, std::nullopt, Extra::none, true},
    {"no files", std::nullopt, std::nullopt, Extra::none, true},
    {"short", "7", "44100,4096", Extra::none, true},
    {"odd, bytes",
     std::string("\"7\",&HFF\x1a"
                 "999\0",
                 13),
     std::string(" \t44100\t4096,,100 \xff\xfe\0", 21), Extra::none, false},
    {"upper", example_fft, example_sr, Extra::upper_names, false},
    {"upper_output", example_fft, example_sr, Extra::upper_output, false},
    {"unwritable", example_fft, example_sr, Extra::output_directory, false},
    {"old_output", "7 120000", example_sr, Extra::old_output, false},
    {"nested", example_fft, "22050 512 10", Extra::none, false},
    {"nested/inner", "1 1000", "8000 80 8", Extra::none, false},
};

void make_tree(const fs::path& base) {
  fs::remove_all(base);
  for (const DirectoryCase& row : directory_cases) {
    const fs::path directory = base / row.path;
    fs::create_directories(directory);
    const bool upper = row.extra == Extra::upper_names;
    if (row.fft) write_file(directory / (upper ? "FFT.TXT" : "fft.txt"), *row.fft);
    if (row.sr) write_file(directory / (upper ? "SR.TXT" : "sr.txt"), *row.sr);
    switch (row.extra) {
      case Extra::output_directory:
        fs::create_directory(directory / "startoffset.txt");
        break;
      case Extra::old_output:
        write_file(directory / "startoffset.txt", "-123456.7890");
        break;
      case Extra::upper_output:
        write_file(directory / "STARTOFFSET.TXT", "old");
        break;
      default:
        break;
    }
  }
}

// The files directly in a directory, by name, with their bytes ("<dir>"
// for a directory).
std::map<std::string, std::string> files_in(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<dir>" : read_file(entry.path());
  }
  return files;
}

// CSV as RFC 4180 has it: quoted fields may hold commas, quotes and line
// ends.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  rows.pop_back();  // after the last line end
  return rows;
}

struct ToolResult {
  std::vector<std::string> numbers;  // the console line's four numbers
  int status = -1;
  std::string error;  // standard error without "startoffset: " and the line end
  std::map<std::string, std::string> files;
};

ToolResult run_tool_in(const fs::path& directory, const std::string& offset) {
  const testing::ToolRun run = testing::run_tool(
      directory, offset.empty() ? std::vector<std::string>{} : std::vector<std::string>{offset});
  ToolResult result;
  EXPECT_TRUE(run.finished) << directory;
  result.status = run.status;
  std::istringstream words(run.out);
  for (std::string word; words >> word;) result.numbers.push_back(word);
  result.error = run.err;
  const std::string prefix = "startoffset: ";
  if (result.error.starts_with(prefix)) result.error.erase(0, prefix.size());
  while (!result.error.empty() && (result.error.back() == '\n' || result.error.back() == '\r')) {
    result.error.pop_back();
  }
  result.files = files_in(directory);
  return result;
}

class BatchAgainstTheTool : public ::testing::TestWithParam<const char*> {};

TEST_P(BatchAgainstTheTool, EveryRowAndFileIsTheTools) {
  const std::string offset = GetParam();
  const fs::path tool_tree = testing::scratch_path("tool");
  make_tree(tool_tree);
  std::map<std::string, ToolResult> expected;
  for (const DirectoryCase& row : directory_cases) {
    expected[row.path] = run_tool_in(tool_tree / row.path, offset);
  }

  std::string first_rows;
  for (const char* jobs : {"1", "8"}) {
    const fs::path tree = testing::scratch_path(std::string("batch") + jobs);
    make_tree(tree);
    std::vector<std::string> command = {"--jobs", jobs};
    if (!offset.empty()) command.insert(command.end(), {"--offset", offset});
    for (const DirectoryCase& row : directory_cases) {
      command.push_back((tree / row.path).generic_string());
    }
    Captured captured;
    const int status = run_program(command, capturing_services(captured));
    EXPECT_EQ(status, 1) << "one directory cannot take its file";

    const std::vector<std::vector<std::string>> rows = parse_csv(captured.out);
    ASSERT_EQ(rows.size(), std::size(directory_cases) + 1) << captured.out;
    const std::string base = tree.generic_string() + "/";
    std::string relative_rows;
    for (std::size_t i = 0; i < std::size(directory_cases); ++i) {
      const DirectoryCase& directory = directory_cases[i];
      const std::vector<std::string>& row = rows[i + 1];
      const ToolResult& tool = expected[directory.path];
      SCOPED_TRACE(std::string(directory.path) + ", --jobs " + jobs);
      ASSERT_EQ(row.size(), 7U);
      EXPECT_EQ(row[0], base + directory.path);
      EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.begin() + 5), tool.numbers);
      if (tool.status == 1) {
        EXPECT_EQ(row[5], "error");
        EXPECT_TRUE(row[6].ends_with(tool.error)) << row[6] << " | " << tool.error;
      } else {
        EXPECT_EQ(tool.status, 0);
        // A start offset that is not a number, or infinite, is a warning too.
        const std::string& start_offset = tool.numbers.at(3);
        const bool not_finite = start_offset.ends_with("nan") || start_offset.ends_with("inf");
        EXPECT_EQ(row[5], directory.warning || not_finite ? "warning" : "ok") << row[6];
        EXPECT_EQ(row[6].ends_with("start offset is " + start_offset), not_finite) << row[6];
      }
      EXPECT_EQ(files_in(tree / directory.path), tool.files);
      relative_rows += std::string(directory.path) + ":" + row[1] + row[2] + row[3] + row[4] +
                       row[5] + row[6] + "\n";
    }
    if (first_rows.empty()) first_rows = relative_rows;
    EXPECT_EQ(relative_rows, first_rows);
  }

  // The same tree as roots, one inside the other: every directory that
  // holds a parameter file, in byte order of its path, with the tool's
  // numbers.
  const fs::path tree = testing::scratch_path("walked");
  make_tree(tree);
  const std::string base = tree.generic_string();
  std::vector<std::string> command = {"--recursive", "--format", "jsonl", "--jobs", "8"};
  if (!offset.empty()) command.insert(command.end(), {"--offset", offset});
  command.push_back(base);
  command.push_back(base + "/nested/");
  Captured captured;
  EXPECT_EQ(run_program(command, capturing_services(captured)), 1);
  std::vector<std::string> paths;
  for (const DirectoryCase& row : directory_cases) {
    if (row.fft || row.sr) paths.emplace_back(row.path);
  }
  std::sort(paths.begin(), paths.end());
  std::string wanted;
  const auto add_row = [&](const std::string& directory, const std::string& path) {
    const ToolResult& tool = expected[path];
    wanted += "{\"directory\":\"" + directory + "\"";
    static const char* const names[] = {"span", "clock", "mark", "start_offset"};
    for (std::size_t i = 0; i < 4; ++i) {
      wanted += ",\"";
      wanted += names[i];
      wanted += "\":\"";
      wanted += tool.numbers.at(i);
      wanted += '"';
    }
    wanted += ",\"status\":";
  };
  for (const std::string& path : paths) add_row(base + '/' += path, path);
  add_row(base + "/nested/", "nested");
  add_row(base + "/nested/inner", "nested/inner");
  std::string got;
  for (const std::string& line : testing::lines_of(captured.out)) {
    got += line.substr(0, line.find(",\"status\":") + 10);
  }
  EXPECT_EQ(got, wanted);
}

INSTANTIATE_TEST_SUITE_P(Offsets, BatchAgainstTheTool, ::testing::Values("", "2.5", " -1e39 "),
                         [](const auto& info) {
                           return std::string(info.index == 0   ? "no_offset"
                                              : info.index == 1 ? "offset_2_5"
                                                                : "offset_blanks_minus_1e39");
                         });

}  // namespace
}  // namespace startoffset
