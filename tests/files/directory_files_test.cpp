// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The platform's own file system on real files: a file written takes the
// old one's place whole at close, on every platform.
#include "files/directory_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The number of names in the directory.
std::size_t names_in(const fs::path& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testing::scratch_path("files");
    fs::create_directories(directory_);
    target_ = (directory_ / "startoffset.txt").string();
  }
  void TearDown() override { fs::remove_all(directory_); }

  FileSystem& files_ = platform_file_system();
  fs::path directory_;
  std::string target_;
};

// The one case rule: ASCII letters in either case, every other byte as it
// is (not the bytes one bit apart from a letter, not other letters).
TEST(NameCase, OnlyAsciiLettersIgnoreCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"fft.txt", "FFT.TXT", true},
      {"Sr.tXt", "sR.TxT", true},
      {"", "", true},
      {"fft.txt", "fft.txt ", false},
      {"sr.txt", "sr_txt", false},
      {"@", "`", false},
      {"[", "{", false},
      {"z~", "Z^", false},
      {"\xc3\xa9", "\xc3\x89", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(row.a, row.b), row.equal) << row.a << " " << row.b;
    EXPECT_EQ(equal_ignoring_ascii_case(row.b, row.a), row.equal) << row.b << " " << row.a;
  }
}

// Until the close a reader finds the old file whole; an abandoned file
// leaves it so, and nothing beside it.
TEST_F(PlatformFiles, OldFileStaysUntilClose) {
  write_file(target_, "an old value");
  std::optional<FileHandle> file = files_.create_for_writing(target_.c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(files_.write(*file, "1.5", 3), 3U);
  EXPECT_EQ(read_file(target_), "an old value");
  files_.abandon(*file);
  EXPECT_EQ(read_file(target_), "an old value");
  EXPECT_EQ(names_in(directory_), 1U);

  file = files_.create_for_writing(target_.c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(files_.write(*file, "1.5", 3), 3U);
  EXPECT_TRUE(files_.close(*file));
  EXPECT_EQ(read_file(target_), "1.5");
  EXPECT_EQ(names_in(directory_), 1U);
}

// A file with a second name is written in place: both names see the value.
TEST_F(PlatformFiles, HardLinkedFileIsWrittenInPlace) {
  const fs::path other = directory_ / "other.txt";
  write_file(other, "old");
  fs::create_hard_link(other, target_);
  const std::optional<FileHandle> file = files_.create_for_writing(target_.c_str());
  ASSERT_TRUE(file);
  files_.write(*file, "2.5", 3);
  EXPECT_TRUE(files_.close(*file));
  EXPECT_EQ(read_file(other), "2.5");
  EXPECT_EQ(read_file(target_), "2.5");
}

// Names in the directory of a relative path "dir/startoffset.txt": the new
// file goes beside the target, not into the current directory.
TEST_F(PlatformFiles, PathInAnotherDirectory) {
  const fs::path home = fs::current_path();
  fs::current_path(directory_.parent_path());
  const std::string relative = directory_.filename().string() + "/startoffset.txt";
  const std::optional<FileHandle> file = files_.create_for_writing(relative.c_str());
  ASSERT_TRUE(file);
  files_.write(*file, "3.5", 3);
  const bool closed = files_.close(*file);
  fs::current_path(home);
  EXPECT_TRUE(closed);
  EXPECT_EQ(read_file(target_), "3.5");
  EXPECT_EQ(names_in(directory_), 1U);
}

// Many threads replacing files at once, each in a directory of its own:
// each ends with its own last value and nothing beside it.
TEST_F(PlatformFiles, ThreadsReplaceAtOnce) {
  constexpr int thread_count = 8;
  constexpr int rounds = 50;
  std::vector<std::thread> threads;
  std::vector<int> failures(thread_count, 0);
  for (int t = 0; t < thread_count; ++t) {
    fs::create_directories(directory_ / std::to_string(t));
    threads.emplace_back([&, t] {
      const std::string path = (directory_ / std::to_string(t) / "startoffset.txt").string();
      for (int round = 0; round < rounds; ++round) {
        const std::string value = std::to_string(t * 1000 + round);
        const std::optional<FileHandle> file = files_.create_for_writing(path.c_str());
        if (!file || files_.write(*file, value.data(), value.size()) != value.size() ||
            !files_.close(*file)) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(read_file(directory_ / std::to_string(t) / "startoffset.txt"),
              std::to_string(t * 1000 + rounds - 1));
    EXPECT_EQ(names_in(directory_ / std::to_string(t)), 1U);
  }
}

}  // namespace
}  // namespace startoffset
