// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program's view of its standard streams on a real terminal: the
// progress line goes where standard error is a terminal and is cut to that
// terminal's width, whatever standard output is; names reach a terminal
// behind standard output without their control bytes. The program's main
// makes these services, so the program itself is run. A list of --from
// that cannot be read says why, with the platform's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "batch_fakes.h"
#include "support/batch_process.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

// The widest drawing of the progress line in what standard error got,
// nothing when it got none.
std::optional<std::size_t> widest_drawing(const std::string& err) {
  const std::size_t summary = err.rfind("startoffset-batch: 40 directories");
  if (summary == std::string::npos || summary == 0) return std::nullopt;
  const std::string drawn = err.substr(0, summary);
  if (!drawn.starts_with("\rstartoffset-batch: ")) return std::nullopt;
  std::size_t widest = 0;
  for (std::size_t at = 0; at < drawn.size();) {
    const std::size_t next = std::min(drawn.find('\r', at + 1), drawn.size());
    widest = std::max(widest, next - at - 1);
    at = next;
  }
  return widest;
}

TEST(BatchServices, TheProgressLineFollowsTheTerminalBehindStandardError) {
  const std::string odd_name = "\x1b]0;owned\x07 \x7f";
  struct Row {
    const char* name;
    bool output_is_terminal;
    std::uint16_t error_width;  // 0: standard error is a file
  };
  const Row rows[] = {
      {"error_on_a_terminal", false, 37},
      {"output_on_a_terminal", true, 0},
      {"each_on_its_own", true, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = testing::scratch_path(std::string("services_") + row.name);
    const std::vector<std::string> arguments = testing::held_tree(root, odd_name);
    testing::BatchHold hold;
    // Long enough for the progress line to come where it may.
    hold.hold = std::chrono::milliseconds(1500);
    hold.output_on_terminal = row.output_is_terminal;
    hold.error_terminal_width = row.error_width;
    const auto run =
        testing::run_batch_held_at_output(root, arguments, root / "d20/startoffset.txt", hold);
    if (!run) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(run->finished) << run->err;
    EXPECT_EQ(run->status, 0) << run->err;

    // Names as they are in a file, their control bytes as '?' on a terminal.
    const std::string shown = row.output_is_terminal ? "?]0;owned? ?" : odd_name;
    EXPECT_NE(run->out.find("\n" + shown + ",9.287982,"), std::string::npos) << run->out;

    // The progress line only on a terminal, cut one column short of its
    // width (the whole line is longer than either width here).
    const std::optional<std::size_t> widest = widest_drawing(run->err);
    if (row.error_width == 0) {
      EXPECT_FALSE(widest) << run->err;
      EXPECT_EQ(run->err.find('\r'), std::string::npos) << run->err;
    } else {
      ASSERT_TRUE(widest) << run->err;
      EXPECT_EQ(*widest, row.error_width - 1U) << run->err;
    }
  }
}

// A list that opens but cannot be read (a directory) says why, with the
// system's reason for the read; nothing is run and the status is 1.
TEST(BatchServices, AListThatCannotBeReadSaysWhy) {
  const std::string directory = testing::scratch_path("list_directory");
  std::filesystem::create_directories(directory);
  testing::Captured captured;
  // The platform's list, as the services have it by default.
  const BatchServices services = testing::capturing_services(captured);
  EXPECT_EQ(testing::run_program({"--from", directory}, services), 1);
  EXPECT_EQ(testing::lines_of(captured.out),
            std::vector<std::string>{"directory,span,clock,mark,start_offset,status,detail"});
  EXPECT_TRUE(captured.err.starts_with("startoffset-batch: cannot read " + directory +
                                       ": Is a directory\n"))
      << captured.err;
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace startoffset
