// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The Windows file system where only Windows can set it up: a target that
// another program holds open without letting it be renamed over.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/directory_files.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

// Held open as a viewer holds it: others may read and write, not delete.
TEST(WindowsFiles, TargetHeldOpenIsWrittenInPlace) {
  const fs::path directory = testing::scratch_path("held");
  fs::create_directories(directory);
  const std::string target = (directory / "startoffset.txt").string();
  testing::write_file(target, "an old value");
  const HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileSystem& files = platform_file_system();
  const std::optional<FileHandle> file = files.create_for_writing(target.c_str());
  ASSERT_TRUE(file);
  files.write(*file, "1.5", 3);
  EXPECT_TRUE(files.close(*file)) << files.last_error();
  CloseHandle(held);
  EXPECT_EQ(testing::read_file(target), "1.5");
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++names;
  EXPECT_EQ(names, 1U);
  fs::remove_all(directory);
}

}  // namespace
}  // namespace startoffset
