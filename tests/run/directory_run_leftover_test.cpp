// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory, with the system's own file calls and times of
// the last change: a new file that an interrupted run left behind is
// removed, and the run says so; a dry run leaves it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "run/directory_run.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryRun, FindsALeftoverRemoved) {
  for (const bool write : {true, false}) {
    SCOPED_TRACE(write ? "run" : "dry run");
    const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run_leftover";
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::write_file(dir / "fft.txt", testing::example_fft);
    testing::write_file(dir / "sr.txt", testing::example_sr);
    const fs::path leftover = dir / ".startoffset.txt.0123456789abcdef.tmp";
    testing::write_file(leftover, "1");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    DirectoryRunOptions options;
    options.write_output = write;
    const DirectoryRun run = run_in_directory(dir.string(), "2.5", options);
    EXPECT_EQ(run.leftover_removed, write);
    EXPECT_EQ(fs::exists(leftover), !write);
    EXPECT_EQ(run.start_offset, "295.887");
    EXPECT_FALSE(run.write_failure);
  }
}

}  // namespace
}  // namespace startoffset
