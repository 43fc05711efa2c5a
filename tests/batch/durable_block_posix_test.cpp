// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A block's new files made durable together, over real directories, with
// the syncs and renames counted and made to fail through the table of file
// calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/durable_block.h"
#include "files/directory_files.h"
#include "platform/file_calls.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// What the calls do: how many of each were made, and which fail.
struct Counts {
  int file_system_syncs = 0;
  int file_syncs = 0;
  int directory_syncs = 0;
  int failing_file_system_sync = 0;     // the number of the one that fails (1: the first)
  int failing_file_sync = 0;            // the same for the syncs of single files
  bool failing_marked_renames = false;  // renames fail in a directory that holds "mark"
  bool busy_marked_renames = false;     // ... as refused for a file held open (EBUSY)
};
Counts counts;

bool fail_with(int code, SystemError& error) {
  error = {Fault::other, code};
  return false;
}

// `reaching`: whether the sync of the file system reaches its store (as
// on ext4), or, as on FUSE, not.
FileCalls counting_calls(bool with_file_system_sync, bool reaching = true) {
  FileCalls calls = system_file_calls();
  calls.sync_file_system = nullptr;
  calls.syncs_whole_file_system = reaching ? [](DirectoryHandle) { return true; }
                                           : [](DirectoryHandle) { return false; };
  if (with_file_system_sync) {
    calls.sync_file_system = [](DirectoryHandle directory, SystemError& error) {
      if (++counts.file_system_syncs == counts.failing_file_system_sync) {
        return fail_with(EIO, error);
      }
      const FileCalls& system = system_file_calls();
      return system.sync_file_system == nullptr || system.sync_file_system(directory, error);
    };
  }
  calls.sync = [](SystemHandle file, SystemError& error) {
    if (++counts.file_syncs == counts.failing_file_sync) return fail_with(EIO, error);
    return system_file_calls().sync(file, error);
  };
  calls.sync_directory = [](DirectoryHandle directory, SystemError& error) {
    ++counts.directory_syncs;
    return system_file_calls().sync_directory(directory, error);
  };
  calls.rename = [](DirectoryHandle directory, const char* from, const char* to,
                    SystemError& error) {
    FileFacts facts;
    if (counts.failing_marked_renames &&
        system_file_calls().status(directory, "mark", facts, error)) {
      if (counts.busy_marked_renames) {
        error = {Fault::busy, EBUSY};
        return false;
      }
      return fail_with(ENOSPC, error);
    }
    return system_file_calls().rename(directory, from, to, error);
  };
  return calls;
}

class DurableBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    counts = Counts{};
    root_ = testing::scratch_path("durable");
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(root_ / name);
      write_file(root_ / name / "startoffset.txt", "old");
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes "new" into each directory's file as the batch does (a file
  // that holds it already left as it is), then commits.
  std::vector<std::optional<std::string>> write_block(const FileCalls& calls) {
    DurableBlock block(3);
    int index = 0;
    for (const char* name : {"a", "b", "c"}) {
      DirectoryFiles files(open_directory((root_ / name).string(), calls).directory,
                           Durability::held, block.held(static_cast<std::size_t>(index++)));
      if (files.holds_exactly("startoffset.txt", "new")) continue;
      const std::optional<FileHandle> file = files.create_for_writing("startoffset.txt");
      EXPECT_TRUE(file);
      if (!file) continue;
      files.write(*file, "new", 3);
      EXPECT_TRUE(files.close(*file));
    }
    // Nothing is in place before the block is.
    if (read_file(root_ / "b" / "startoffset.txt") != "new") {
      EXPECT_EQ(read_file(root_ / "a" / "startoffset.txt"), "old");
    }
    return block.commit();
  }

  // Each directory's file, and whether anything else stands beside it.
  std::vector<std::string> contents() const {
    std::vector<std::string> found;
    for (const char* name : {"a", "b", "c"}) {
      found.push_back(read_file(root_ / name / "startoffset.txt"));
      for (const auto& entry : fs::directory_iterator(root_ / name)) {
        const std::string file = entry.path().filename().string();
        if (file != "startoffset.txt" && file != "mark") found.push_back(file);
      }
    }
    return found;
  }

  fs::path root_;
};

using Failures = std::vector<std::optional<std::string>>;
const std::vector<std::string> all_new = {"new", "new", "new"};
const std::vector<std::string> all_old = {"old", "old", "old"};

TEST_F(DurableBlockTest, OneSyncOfTheFileSystemBeforeTheRenamesAndOneAfter) {
  const FileCalls calls = counting_calls(true);
  EXPECT_EQ(write_block(calls), Failures(3));
  EXPECT_EQ(contents(), all_new);
  EXPECT_EQ(counts.file_system_syncs, 2);
  EXPECT_EQ(counts.file_syncs, 0);
  EXPECT_EQ(counts.directory_syncs, 0);
}

// Without a sync of the whole file system, each file is synced as it is
// closed and each directory after its rename.
TEST_F(DurableBlockTest, WithoutASyncOfTheFileSystemEachFileAndDirectoryIsSynced) {
  const FileCalls calls = counting_calls(false);
  EXPECT_EQ(write_block(calls), Failures(3));
  EXPECT_EQ(contents(), all_new);
  EXPECT_EQ(counts.file_syncs, 3);
  EXPECT_EQ(counts.directory_syncs, 3);
}

// A failed sync before the renames keeps every old file and removes the new
// ones; after them, the new files stand but their rows fail all the same.
// A failed rename fails its own directory only.
TEST_F(DurableBlockTest, FailuresFailTheDirectoriesTheyConcern) {
  const FileCalls calls = counting_calls(true);
  const std::optional<std::string> io = "Input/output error";
  counts.failing_file_system_sync = 1;
  EXPECT_EQ(write_block(calls), Failures(3, io));
  EXPECT_EQ(contents(), all_old);

  counts = Counts{};
  counts.failing_file_system_sync = 2;
  EXPECT_EQ(write_block(calls), Failures(3, io));
  EXPECT_EQ(contents(), all_new);

  counts = Counts{};
  counts.failing_marked_renames = true;
  write_file(root_ / "b" / "mark", "");
  for (const char* name : {"a", "b", "c"}) write_file(root_ / name / "startoffset.txt", "old");
  EXPECT_EQ(write_block(calls), (Failures{std::nullopt, "No space left on device", std::nullopt}));
  EXPECT_EQ(contents(), (std::vector<std::string>{"new", "old", "new"}));
}

// A rename refused for a file held open copies the new bytes into the old
// file in place: that copy is synced by itself, with or without the block's
// syncs of the file system, before the block's rows are made.
TEST_F(DurableBlockTest, ACopyInPlaceIsSyncedBeforeTheRowIsMade) {
  write_file(root_ / "b" / "mark", "");
  for (const bool with_file_system_sync : {true, false}) {
    SCOPED_TRACE(with_file_system_sync ? "a sync of the file system" : "files synced one by one");
    for (const char* name : {"a", "b", "c"}) write_file(root_ / name / "startoffset.txt", "old");
    counts = Counts{};
    counts.failing_marked_renames = true;
    counts.busy_marked_renames = true;
    const FileCalls calls = counting_calls(with_file_system_sync);
    EXPECT_EQ(write_block(calls), Failures(3));
    EXPECT_EQ(contents(), all_new);
    // One for the copy, besides the new files synced by themselves.
    EXPECT_EQ(counts.file_syncs, with_file_system_sync ? 1 : 4);
  }
}

// Every row's file on the disk before the row: a file left unchanged (it
// may hold bytes of a run that did not sync) joins the block's sync of its
// file system, or is synced by itself with its directory where there is no
// such sync or it does not reach the store (FUSE); there new files are
// synced one by one too, and a failed sync of one fails its directory
// alone. `before`: each directory's file before the block.
TEST_F(DurableBlockTest, EveryFileIsSyncedWhereItsFileSystemSyncDoesNotReach) {
  const std::optional<std::string> io = "Input/output error";
  struct Row {
    const char* name;
    const char* before;
    Counts expected;  // the syncs made
    Failures failures;
    std::vector<std::string> after;
    int failing_file_sync;
    bool file_system_sync;
    bool reaching;
  };
  const Row rows[] = {
      {"unchanged, the file system synced", "new", {2, 0, 0}, Failures(3), all_new, 0, true, true},
      {"unchanged, no sync of the file system", "new", {0, 3, 3}, Failures(3), all_new, 0, false,
       true},
      {"unchanged, on FUSE", "new", {0, 3, 3}, Failures(3), all_new, 0, true, false},
      {"unchanged, on FUSE, a sync fails", "new", {0, 3, 2}, {std::nullopt, io, std::nullopt},
       all_new, 2, true, false},
      {"new files on FUSE", "old", {0, 3, 3}, Failures(3), all_new, 0, true, false},
      {"new files on FUSE, a sync fails", "old", {0, 3, 2}, {std::nullopt, io, std::nullopt},
       {"new", "old", "new"}, 2, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* name : {"a", "b", "c"}) write_file(root_ / name / "startoffset.txt", row.before);
    counts = Counts{};
    counts.failing_file_sync = row.failing_file_sync;
    const FileCalls calls = counting_calls(row.file_system_sync, row.reaching);
    EXPECT_EQ(write_block(calls), row.failures);
    EXPECT_EQ(contents(), row.after);
    EXPECT_EQ(counts.file_system_syncs, row.expected.file_system_syncs);
    EXPECT_EQ(counts.file_syncs, row.expected.file_syncs);
    EXPECT_EQ(counts.directory_syncs, row.expected.directory_syncs);
  }
}

}  // namespace
}  // namespace startoffset
