// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The program itself, held up while a run waits to write its
// "startoffset.txt" to a terminal whose output is stopped. Interrupted there by SIGINT or SIGTERM:
// the run in flight finishes, no later one starts, the rows so far are printed, every directory
// with a row holds its whole value and no other has a file; the status is 128 + the signal. Held
// there for a while: the wait costs no processor time, the progress line fits the terminal's width,
// and names reach a terminal without their control bytes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_fakes.h"
#include "support/batch_platform.h"
#include "support/batch_process.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

// A second interrupt ends the program at once, by that signal: it does not
// wait for the run in flight.
TEST(BatchBinary, ASecondInterruptEndsTheProgramAtOnce) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    const fs::path root = testing::scratch_path("interrupted_twice" + std::to_string(signal));
    fs::remove_all(root);
    std::vector<std::string> arguments = {"--jobs", "1"};
    for (int i = 10; i < 20; ++i) {
      const std::string name = "d" + std::to_string(i);
      fs::create_directories(root / name);
      testing::write_file(root / name / "fft.txt", "7 143512");
      testing::write_file(root / name / "sr.txt", "44100 4096 100");
      arguments.push_back(name);
    }
    testing::BatchHold hold;
    hold.signal = signal;
    hold.signal_count = 2;
    hold.hold = std::chrono::milliseconds(1000);
    const auto run =
        testing::run_batch_held_at_output(root, arguments, root / "d15/startoffset.txt", hold);
    if (!run) GTEST_SKIP() << "no terminals or signals here";
    EXPECT_EQ(run->ended_in_hold_by, signal) << run->err;
    EXPECT_FALSE(run->finished);
    EXPECT_FALSE(fs::exists(root / "d16" / "startoffset.txt"));
  }
}

TEST(BatchBinary, AnInterruptFinishesTheRunInFlightAndStartsNoOther) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& row : cases) {
    SCOPED_TRACE("signal " + std::to_string(row.signal));
    const fs::path root = testing::scratch_path("interrupted" + std::to_string(row.signal));
    fs::remove_all(root);
    std::vector<std::string> arguments = {"--jobs", "1"};
    for (int i = 10; i < 40; ++i) {
      const std::string name = "d" + std::to_string(i);
      fs::create_directories(root / name);
      testing::write_file(root / name / "fft.txt", "7 " + std::to_string(143000 + i));
      testing::write_file(root / name / "sr.txt", "44100 4096 100");
      arguments.push_back(name);
    }
    testing::BatchHold hold;
    hold.signal = row.signal;
    hold.hold = std::chrono::milliseconds(0);
    const auto run =
        testing::run_batch_held_at_output(root, arguments, root / "d20/startoffset.txt", hold);
    if (!run) GTEST_SKIP() << "no terminals or signals here";
    ASSERT_TRUE(run->finished) << run->err;
    EXPECT_EQ(run->status, row.status) << run->err;
    const std::vector<std::string> rows = testing::lines_of(run->out);
    ASSERT_EQ(rows.size(), 12U) << run->out;
    for (int i = 10; i < 40; ++i) {
      const std::string name = "d" + std::to_string(i);
      const fs::path output = root / name / "startoffset.txt";
      if (i > 20) {
        EXPECT_FALSE(fs::exists(output)) << name;
        continue;
      }
      const std::string& line = rows[static_cast<std::size_t>(i - 9)];
      EXPECT_TRUE(line.starts_with(name + ",")) << line;
      const std::string written = i == 20 ? run->held_bytes : testing::read_file(output);
      EXPECT_TRUE(line.ends_with("," + written + ",ok,")) << line;
    }
    EXPECT_NE(run->err.find("startoffset-batch: interrupted after 11 directories, 0 warnings, "
                            "0 errors, "),
              std::string::npos)
        << run->err;
  }
}

// Rows that go to a file of their own (--output) are whole or not at all:
// an interrupted run leaves the file as it was, so that a part cut short
// never replaces a whole one, and leaves no new file behind. The marker of
// the earlier run is gone, and none vouches for the part.
TEST(BatchBinary, AnInterruptedRunLeavesItsOutputFileAsItWas) {
  const fs::path root = testing::scratch_path("interrupted_output");
  fs::remove_all(root);
  std::vector<std::string> arguments = {"--jobs", "1", "--output-stem", "part"};
  for (int i = 10; i < 30; ++i) {
    const std::string name = "d" + std::to_string(i);
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", "7 143512");
    testing::write_file(root / name / "sr.txt", "44100 4096 100");
    arguments.push_back(name);
  }
  testing::write_file(root / "part.csv", "the whole part\n");
  testing::write_file(root / "part.done", "its marker\n");
  testing::BatchHold hold;
  hold.signal = SIGTERM;
  hold.hold = std::chrono::milliseconds(0);
  const auto run =
      testing::run_batch_held_at_output(root, arguments, root / "d20/startoffset.txt", hold);
  if (!run) GTEST_SKIP() << "no terminals or signals here";
  ASSERT_TRUE(run->finished) << run->err;
  EXPECT_EQ(run->status, 143) << run->err;
  EXPECT_EQ(testing::read_file(root / "part.csv"), "the whole part\n");
  EXPECT_FALSE(fs::exists(root / "part.done"));
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
  EXPECT_NE(run->err.find("startoffset-batch: interrupted after 11 directories"),
            std::string::npos)
      << run->err;
  EXPECT_NE(run->err.find("; part.csv is left as it was"), std::string::npos) << run->err;
}

TEST(BatchBinary, HeldUpOnATerminalItWaitsIdleAndKeepsToTheTerminal) {
  if (!testing::byte_names_supported()) GTEST_SKIP() << "names here are not bytes";
  // Controls, a right-to-left mark and a line separator.
  const std::string odd_name = "\x1b]0;owned\x07 \x7f \xe2\x80\x8f\xe2\x80\xa8";
  const fs::path root = testing::scratch_path("held");
  const std::vector<std::string> arguments = testing::held_tree(root, odd_name);
  testing::BatchHold hold;
  hold.hold = std::chrono::milliseconds(1500);
  hold.output_on_terminal = true;
  hold.error_terminal_width = 30;
  const auto run =
      testing::run_batch_held_at_output(root, arguments, root / "d20/startoffset.txt", hold);
  if (!run) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_TRUE(run->finished) << run->err;
  EXPECT_EQ(run->status, 0) << run->err;

  // The wait costs nothing: a program that looked for its rows again and
  // again would take about the whole hold.
  if (run->cpu_seconds >= 0) {
    EXPECT_LT(run->cpu_seconds, 0.5) << "processor seconds";
  }

  // The name with its control bytes as '?'.
  EXPECT_NE(run->out.find("\n?]0;owned? ? ??,9.287982,"), std::string::npos) << run->out;
  EXPECT_EQ(run->out.find_first_of("\x1b\x07\x7f"), std::string::npos);

  // The progress line came (the run took more than a second), each drawing
  // within 29 of the terminal's 30 columns, and was blanked at the end.
  const std::size_t summary = run->err.rfind("startoffset-batch: 40 directories");
  ASSERT_NE(summary, std::string::npos) << run->err;
  const std::string drawn = run->err.substr(0, summary);
  ASSERT_TRUE(drawn.starts_with("\rstartoffset-batch: ")) << run->err;
  for (std::size_t at = 0; at < drawn.size();) {
    const std::size_t next = std::min(drawn.find('\r', at + 1), drawn.size());
    EXPECT_LE(next - at - 1, 29U) << drawn.substr(at, next - at);
    at = next;
  }
  EXPECT_TRUE(drawn.ends_with("\r" + std::string(29, ' ') + "\r")) << drawn;
}

TEST(BatchBinary, NamesReachAFileAsTheyAre) {
  if (!testing::byte_names_supported()) GTEST_SKIP() << "names here are not bytes";
  // Controls, a right-to-left mark and a line separator.
  const std::string odd_name = "\x1b]0;owned\x07 \x7f \xe2\x80\x8f\xe2\x80\xa8";
  const fs::path root = testing::scratch_path("held_file");
  const std::vector<std::string> arguments = testing::held_tree(root, odd_name);
  testing::BatchHold hold;
  hold.hold = std::chrono::milliseconds(0);
  const auto run =
      testing::run_batch_held_at_output(root, arguments, root / "d20/startoffset.txt", hold);
  if (!run) GTEST_SKIP() << "no terminals here";
  ASSERT_TRUE(run->finished) << run->err;
  EXPECT_NE(run->out.find("\n" + odd_name + ",9.287982,"), std::string::npos) << run->out;
}

}  // namespace
}  // namespace startoffset
