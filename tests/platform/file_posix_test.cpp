// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What a directory's entry is, from the type its listing gives: where the
// file system gives none (DT_UNKNOWN), what stands at the name decides, so
// that a walk over such a file system still finds its directories.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix_entries.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryEntries, AnEntryWithoutATypeIsLookedAt) {
  const fs::path directory = testing::scratch_path("entries");
  fs::remove_all(directory);
  fs::create_directories(directory / "inner");
  testing::write_file(directory / "file", "x");
  fs::create_directory_symlink("inner", directory / "link");
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const struct {
    const char* name;
    unsigned char type;
    bool is_directory;
  } rows[] = {
      {"inner", DT_UNKNOWN, true}, {"file", DT_UNKNOWN, false}, {"link", DT_UNKNOWN, false},
      {"gone", DT_UNKNOWN, false}, {"inner", DT_DIR, true},     {"link", DT_LNK, false},
      {"file", DT_REG, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " of type " + std::to_string(row.type));
    EXPECT_EQ(entry_is_directory(descriptor, row.name, row.type), row.is_directory);
  }
  ::close(descriptor);
  fs::remove_all(directory);
}

}  // namespace
}  // namespace startoffset
