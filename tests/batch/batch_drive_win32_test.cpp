// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A drive-relative directory on Windows: "C:" is the current directory of
// drive C, not its root, for the walk and the run alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "batch_fakes.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::Captured;
using testing::capturing_services;
using testing::lines_of;
using testing::run_program;
namespace fs = std::filesystem;

// Puts one example directory inside another, makes the outer one the current directory and runs
// the batch program in-process on the bare drive, first flat and then recursively. Results are
// collected while the current directory is changed and mostly checked after it is restored.
TEST(BatchDrive, DriveRelativeDirectoriesStayInTheCurrentDirectory) {
  // The tree must be on drive C for "C:" to resolve to it; the process id keeps simultaneous runs
  // apart.
  const fs::path root = "C:\\startoffset-drive-" + std::to_string(GetCurrentProcessId());
  const fs::path work = root / "data";
  fs::remove_all(root);
  fs::create_directories(work / "inner");
  for (const fs::path& directory : {work, work / "inner"}) {
    testing::write_file(directory / "fft.txt", testing::example_fft);
    testing::write_file(directory / "sr.txt", testing::example_sr);
  }
  char home[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, home), 0U);
  ASSERT_TRUE(SetCurrentDirectoryA(work.string().c_str()));
  Captured flat;
  const int flat_status = run_program({"C:"}, capturing_services(flat));
  // Noted before the file is removed, so that the later check of its content can only be met by
  // the walk.
  const bool flat_written = fs::exists(work / "startoffset.txt");
  fs::remove(work / "startoffset.txt");
  Captured walked;
  const int walked_status = run_program({"--recursive", "C:"}, capturing_services(walked));
  // Restored before the assertion below can leave the test early, and because Windows won't remove
  // a process's current directory.
  SetCurrentDirectoryA(home);

  EXPECT_EQ(flat_status, 0) << flat.out;
  EXPECT_TRUE(flat_written);
  EXPECT_EQ(lines_of(flat.out).at(1), "C:,9.287982,143512,2107.356,293.387,ok,");
  EXPECT_EQ(walked_status, 0) << walked.out;
  const std::vector<std::string> rows = lines_of(walked.out);
  ASSERT_EQ(rows.size(), 3U) << walked.out;
  EXPECT_EQ(rows[1], "C:,9.287982,143512,2107.356,293.387,ok,");
  // No backslash after the colon: "C:\inner" would name a directory in the drive's root.
  EXPECT_EQ(rows[2], "C:inner,9.287982,143512,2107.356,293.387,ok,");
  EXPECT_EQ(testing::read_file(work / "startoffset.txt"), "293.387");
  EXPECT_EQ(testing::read_file(work / "inner" / "startoffset.txt"), "293.387");
  EXPECT_FALSE(fs::exists("C:\\startoffset.txt"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace startoffset
