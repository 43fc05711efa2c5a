// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// "startoffset.txt" replaced whole, and parameter files found whatever the
// case of their names: the real binary in a fresh directory per row. The
// rows that need a case-sensitive directory, POSIX permissions, links or
// resource limits are in output_file_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_tool;
using testing::write_file;

using testing::example_fft;
using testing::example_sr;
const char* const example_line = " 9.287982       143512        2107.356      293.387\r\n";

// Every name in the directory with its bytes ("/" for a directory).
std::map<std::string, std::string> listing(const fs::path& dir) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names[entry.path().filename().string()] = entry.is_directory() ? "/" : read_file(entry.path());
  }
  return names;
}

struct OutputCase {
  const char* name;
  std::map<std::string, std::string> before;  // name -> bytes; "/" makes a directory
  const char* console;
  int status;
  const char* error;                         // the start of standard error
  std::map<std::string, std::string> after;  // the whole directory afterwards
};

const OutputCase output_cases[] = {
    {"old_value_replaced",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"startoffset.txt", "an older value"}},
     example_line,
     0,
     "",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"startoffset.txt", "293.387"}}},
    {"new_file_created",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}},
     example_line,
     0,
     "",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"startoffset.txt", "293.387"}}},
    // As FAT volumes and Windows tools name them.
    {"upper_case_parameter_files",
     {{"FFT.TXT", example_fft}, {"SR.TXT", example_sr}},
     example_line,
     0,
     "",
     {{"FFT.TXT", example_fft}, {"SR.TXT", example_sr}, {"startoffset.txt", "293.387"}}},
    {"upper_case_output_written",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"STARTOFFSET.TXT", "old"}},
     example_line,
     0,
     "",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"STARTOFFSET.TXT", "293.387"}}},
    // Nothing is left of the attempt: the directory stays, no new file.
    {"output_is_directory",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"startoffset.txt", "/"}},
     example_line,
     1,
     "startoffset: cannot write startoffset.txt: ",
     {{"fft.txt", example_fft}, {"sr.txt", example_sr}, {"startoffset.txt", "/"}}},
};

TEST(OutputFile, Cases) {
  for (const OutputCase& output_case : output_cases) {
    SCOPED_TRACE(output_case.name);
    const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "output_file" / output_case.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : output_case.before) {
      if (bytes == "/") {
        fs::create_directory(dir / name);
      } else {
        write_file(dir / name, bytes);
      }
    }
    const testing::ToolRun run = run_tool(dir, {});
    ASSERT_TRUE(run.finished) << "crashed or hung";
    EXPECT_EQ(run.status, output_case.status);
    EXPECT_EQ(run.out, output_case.console);
    const std::string error = output_case.error;
    EXPECT_EQ(run.err.substr(0, error.size()), error) << run.err;
    if (error.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(listing(dir), output_case.after);
  }
}

}  // namespace
}  // namespace startoffset
