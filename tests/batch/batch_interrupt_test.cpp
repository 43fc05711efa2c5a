// The program itself, interrupted by SIGINT while a run waits to write its
// "startoffset.txt" to a stopped terminal: the run in flight finishes, no later one starts, the
// rows so far are printed, every directory with a row holds its whole
// value and no other has a file; the status is 130.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_fakes.h"
#include "support/batch_process.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

TEST(BatchBinary, AnInterruptFinishesTheRunInFlightAndStartsNoOther) {
  const fs::path root = testing::scratch_path("interrupted");
  fs::remove_all(root);
  std::vector<std::string> arguments = {"--jobs", "1"};
  for (int i = 10; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i);
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", "7 " + std::to_string(143000 + i));
    testing::write_file(root / name / "sr.txt", "44100 4096 100");
    arguments.push_back(name);
  }
  std::string held_bytes;
  const auto run = testing::run_batch_interrupted_at_held_output(
      root, arguments, root / "d20/startoffset.txt", held_bytes);
  if (!run) GTEST_SKIP() << "no terminals or signals here";
  ASSERT_TRUE(run->finished) << run->err;
  EXPECT_EQ(run->status, 130) << run->err;
  const std::vector<std::string> rows = testing::lines_of(run->out);
  ASSERT_EQ(rows.size(), 12U) << run->out;
  for (int i = 10; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i);
    const fs::path output = root / name / "startoffset.txt";
    if (i > 20) {
      EXPECT_FALSE(fs::exists(output)) << name;
      continue;
    }
    const std::string& row = rows[static_cast<std::size_t>(i - 9)];
    EXPECT_TRUE(row.starts_with(name + ",")) << row;
    const std::string written = i == 20 ? held_bytes : testing::read_file(output);
    EXPECT_TRUE(row.ends_with("," + written + ",ok,")) << row;
  }
  EXPECT_NE(run->err.find("startoffset-batch: interrupted after 11 directories, 0 warnings, "
                          "0 errors, "),
            std::string::npos)
      << run->err;
}

}  // namespace
}  // namespace startoffset
