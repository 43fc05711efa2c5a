// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The walk over real trees that only a POSIX system can set up: a directory
// swapped for a link while the walk runs, a tree deeper than a path can
// name, a FIFO in place of a parameter file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_program.h"
#include "batch_fakes.h"
#include "files/directory_files.h"
#include "files/directory_walk.h"
#include "platform/file_calls.h"
#include "run/directory_run.h"
#include "support/platform_features.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::Captured;
using testing::capturing_services;
using testing::lines_of;
using testing::run_program;
namespace fs = std::filesystem;

// The walk's directories opened and listed through `calls` (which outlives
// the run), each listed through the handle it was opened with.
DirectoryAccess access_through(const FileCalls& calls) {
  DirectoryAccess access;
  access.list = [&calls](const std::string& path) {
    DirectoryListing listing;
    DirectoryOpening opening = open_directory(path, calls);
    if (!opening.directory) {
      listing.problem = opening.problem;
      return listing;
    }
    SystemError error;
    EXPECT_TRUE(calls.list_opened(opening.directory->handle(), listing.entries, error));
    listing.directory = std::move(opening.directory);
    return listing;
  };
  access.open = [&calls](const std::string& path) { return open_directory(path, calls); };
  return access;
}

void write_at(int directory, const char* name, const std::string& bytes) {
  const int file = ::openat(directory, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(file);
}

// A directory swapped for a link to outside the tree, back and forth while
// the walk runs: nothing outside is ever read or written.
TEST(BatchTree, ADirectorySwappedForALinkIsNotEntered) {
  const fs::path root = testing::scratch_path("swapped");
  fs::remove_all(root);
  const fs::path tree = root / "tree";
  const fs::path outside = root / "outside";
  for (const char* name : {"a", "b", "c"}) {
    fs::create_directories(tree / name / "inner");
    testing::write_file(tree / name / "inner" / "fft.txt", "7 143512");
    testing::write_file(tree / name / "inner" / "sr.txt", "44100 4096 100");
  }
  fs::create_directories(outside / "inner");
  testing::write_file(outside / "inner" / "fft.txt", "7 999999");
  testing::write_file(outside / "inner" / "sr.txt", "44100 4096 100");

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      std::error_code error;
      fs::rename(tree / "b", tree / "b.away", error);
      fs::create_directory_symlink(outside, tree / "b", error);
      std::this_thread::yield();
      fs::remove(tree / "b", error);
      fs::rename(tree / "b.away", tree / "b", error);
    }
  });
  std::string rows;
  for (int run = 0; run < 100; ++run) {
    Captured captured;
    run_program({"--recursive", "--jobs", "2", tree.string()}, capturing_services(captured));
    rows += captured.out;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(rows.find("999999"), std::string::npos) << "a row from outside the tree";
  EXPECT_FALSE(fs::exists(outside / "inner" / "startoffset.txt"));
  fs::remove_all(root);
}

// A tree deeper than any path the system takes: the walk goes down one
// directory at a time, and the bottom one gets its row and its file.
TEST(BatchTree, ATreeDeeperThanAPathIsWalkedToTheBottom) {
  const fs::path root = testing::scratch_path("deep");
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string name(200, 'd');
  constexpr int levels = 25;  // over 5,000 bytes of path
  int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(directory, name.c_str(), 0755), 0);
    const int below = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = below;
    ASSERT_GE(directory, 0);
  }
  write_at(directory, "fft.txt", testing::example_fft);
  write_at(directory, "sr.txt", testing::example_sr);

  Captured captured;
  EXPECT_EQ(run_program({"--recursive", root.string()}, capturing_services(captured)), 0)
      << captured.err;
  const std::vector<std::string> rows = lines_of(captured.out);
  ASSERT_EQ(rows.size(), 2U) << captured.out.substr(0, 300);  // the header and the bottom
  EXPECT_GT(rows[1].size(), 5000U);
  EXPECT_TRUE(rows[1].ends_with(",293.387,ok,")) << rows[1].substr(rows[1].size() - 100);
  struct stat status {};
  EXPECT_EQ(::fstatat(directory, "startoffset.txt", &status, 0), 0);
  ::close(directory);
  EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);
}

// A FIFO in place of "fft.txt" is not waited on: its directory gets a
// warning, and the run goes on to the next.
TEST(BatchTree, AFifoParameterFileDoesNotHoldTheRun) {
  const fs::path root = testing::scratch_path("fifo");
  fs::remove_all(root);
  for (const char* name : {"a", "b"}) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "sr.txt", testing::example_sr);
  }
  ASSERT_EQ(::mkfifo((root / "a" / "fft.txt").c_str(), 0644), 0);
  testing::write_file(root / "b" / "fft.txt", testing::example_fft);
  Captured captured;
  EXPECT_EQ(run_program({"--recursive", root.string()}, capturing_services(captured)), 0);
  const std::vector<std::string> rows = lines_of(captured.out);
  ASSERT_EQ(rows.size(), 3U) << captured.out;
  EXPECT_TRUE(rows[1].ends_with(",warning,fft.txt unreadable: not a regular file")) << rows[1];
  EXPECT_TRUE(rows[2].ends_with(",293.387,ok,")) << rows[2];
  fs::remove_all(root);
}

struct FileStamp {
  ino_t inode;
  struct timespec modified;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};
FileStamp stamp_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return {status.st_ino, status.st_mtim};
}

// A re-run leaves a file that already holds its bytes alone (same inode,
// same modification time, "unchanged"); a changed directory is rewritten.
// The tool itself replaces the file on every run.
TEST(BatchTree, AReRunLeavesUnchangedFilesAlone) {
  const fs::path root = testing::scratch_path("rerun");
  fs::remove_all(root);
  for (const char* name : {"a", "b", "c"}) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", testing::example_fft);
    testing::write_file(root / name / "sr.txt", testing::example_sr);
  }
  Captured first;
  ASSERT_EQ(run_program({"--recursive", root.string()}, capturing_services(first)), 0);
  const FileStamp a = stamp_of(root / "a" / "startoffset.txt");
  const FileStamp c = stamp_of(root / "c" / "startoffset.txt");
  testing::write_file(root / "b" / "fft.txt", "7 120000");
  Captured second;
  ASSERT_EQ(run_program({"--recursive", root.string()}, capturing_services(second)), 0);
  const std::vector<std::string> rows = lines_of(second.out);
  ASSERT_EQ(rows.size(), 4U) << second.out;
  EXPECT_TRUE(rows[1].ends_with(",293.387,ok,unchanged")) << rows[1];
  EXPECT_TRUE(rows[2].ends_with(",5.38703,ok,")) << rows[2];
  EXPECT_TRUE(rows[3].ends_with(",293.387,ok,unchanged")) << rows[3];
  EXPECT_EQ(stamp_of(root / "a" / "startoffset.txt"), a);
  EXPECT_EQ(stamp_of(root / "c" / "startoffset.txt"), c);
  EXPECT_EQ(testing::read_file(root / "b" / "startoffset.txt"), "5.38703");

  const testing::ToolRun tool = testing::run_tool(root / "a", {});
  EXPECT_EQ(tool.status, 0) << tool.err;
  EXPECT_NE(stamp_of(root / "a" / "startoffset.txt").inode, a.inode);
  fs::remove_all(root);
}

// No descriptor outlives its directory: after a run the process holds the
// descriptors it held before, and, where nothing is synced (each directory
// a block of its own, whose files are not held for a sync), a thread with a
// table of its own holds no more at its last directory than at its first;
// whether the old files held the new bytes, other bytes or nothing, or
// were reached through a link into a directory below.
TEST(BatchTree, NoDescriptorOutlivesItsDirectory) {
  if (!testing::open_descriptors()) GTEST_SKIP() << "no listing of open descriptors here";
  const fs::path root = testing::scratch_path("descriptors");
  fs::remove_all(root);
  for (int i = 0; i < 60; ++i) {
    const fs::path directory = root / ("d" + std::to_string(i));
    fs::create_directories(directory);
    testing::write_file(directory / "fft.txt", testing::example_fft);
    testing::write_file(directory / "sr.txt", testing::example_sr);
    if (i % 3 == 1) testing::write_file(directory / "startoffset.txt", "an older value");
    if (i % 3 == 2) testing::write_file(directory / "startoffset.txt", "293.387");
    // The user's own link into a directory of its own: written through,
    // with that directory entered on the way.
    if (i % 6 == 0) {
      fs::create_directory(directory / "out");
      testing::write_file(directory / "out/value.txt", "old");
      fs::create_symlink("out/value.txt", directory / "startoffset.txt");
    }
  }
  std::vector<std::string> given;
  given.reserve(60);
  for (int i = 0; i < 60; ++i) given.push_back((root / ("d" + std::to_string(i))).string());
  const struct {
    const char* jobs;
    bool recursive;
    bool synced;
  } cases[] = {{"1", false, true},  {"1", true, true},  {"4", false, true},  {"4", true, true},
               {"1", false, false}, {"1", true, false}, {"4", false, false}, {"4", true, false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.jobs) + (row.recursive ? " jobs, walked" : " jobs, given") +
                 (row.synced ? "" : ", not synced"));
    for (int i = 0; i < 60; i += 3) {
      testing::write_file(root / ("d" + std::to_string(i + 1)) / "startoffset.txt", "old");
    }
    Captured captured;
    BatchServices services = capturing_services(captured);
    // Each thread's descriptors as it starts each directory.
    std::mutex mutex;
    std::map<std::thread::id, std::vector<std::size_t>> seen;
    services.run = [&](std::string_view directory, std::string_view offset,
                       const DirectoryRunOptions& options) {
      const std::optional<std::size_t> count = testing::open_descriptors_of_this_thread();
      if (count) {
        const std::lock_guard lock(mutex);
        seen[std::this_thread::get_id()].push_back(*count);
      }
      return run_in_directory(directory, offset, options);
    };
    std::vector<std::string> arguments = {"--jobs", row.jobs};
    if (!row.synced) arguments.emplace_back("--no-sync");
    if (row.recursive) {
      arguments.insert(arguments.end(), {"--recursive", root.string()});
    } else {
      arguments.insert(arguments.end(), given.begin(), given.end());
    }
    const std::optional<std::size_t> before = testing::open_descriptors();
    EXPECT_EQ(run_program(arguments, services), 0) << captured.out;
    EXPECT_EQ(testing::open_descriptors(), before);
    EXPECT_EQ(lines_of(captured.out).size(), 61U);
    for (const auto& [thread, counts] : seen) {
      if (row.synced) break;
      ASSERT_FALSE(counts.empty());
      EXPECT_LE(counts.back(), counts.front() + 1) << "a thread's descriptors grew by the run";
    }
  }
  forget_walked();
  fs::remove_all(root);
}

// A directory of the walk that cannot be opened (by the walk, or again
// below its root on the thread that lists it ahead) is a row of its own
// with the reason, and the walk goes on past it.
TEST(BatchTree, ADirectoryThatCannotBeOpenedAgainIsAnErrorRow) {
  const fs::path root = testing::scratch_path("not_reopened");
  fs::remove_all(root);
  for (const char* name : {"a", "locked", "locked/inner", "z"}) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "sr.txt", testing::example_sr);
  }
  static FileCalls calls = system_file_calls();
  calls.open_directory = [](DirectoryHandle parent, const char* name, bool follow,
                            SystemError& error) -> DirectoryHandle {
    if (std::string_view(name) == "locked") {
      error = {Fault::denied, EACCES};
      return no_handle;
    }
    return system_file_calls().open_directory(parent, name, follow, error);
  };
  const std::string base = root.string() + "/";
  const std::vector<std::string> expected = {
      base + "a,9.287982,0,-4.643991,5.38703,warning,fft.txt missing",
      base + "locked,,,,,error,cannot read directory: Permission denied",
      base + "z,9.287982,0,-4.643991,5.38703,warning,fft.txt missing",
  };
  for (const bool own_tables : {true, false}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(jobs) + " jobs" + (own_tables ? "" : ", one table of files"));
      Captured captured;
      BatchServices services = capturing_services(captured);
      if (!own_tables) services.own_file_table = nullptr;
      services.access = access_through(calls);
      EXPECT_EQ(run_program({"--recursive", "--jobs", jobs, "--dry-run", base}, services), 1);
      std::vector<std::string> rows = lines_of(captured.out);
      rows.erase(rows.begin());
      EXPECT_EQ(rows, expected);
    }
  }
  forget_walked();
  fs::remove_all(root);
}

// Each directory is listed once: the walk's listing (or the run's own,
// for a directory given by name) serves the leftovers and the lookup of
// "startoffset.txt" in another case. With one job, the walk's thread runs
// what it lists: each directory is opened once too.
TEST(BatchTree, ADirectoryIsOpenedAndListedOnce) {
  const fs::path root = testing::scratch_path("listed_once");
  fs::remove_all(root);
  const std::vector<std::string> names = {"a", "a/deep", "b", "c"};
  for (const std::string& name : names) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", testing::example_fft);
    testing::write_file(root / name / "sr.txt", testing::example_sr);
  }
  static FileCalls calls = system_file_calls();
  static std::mutex mutex;
  static std::map<std::string, int> opens;  // by the name opened
  static int listings = 0;
  calls.open_directory = [](DirectoryHandle parent, const char* name, bool follow,
                            SystemError& error) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++opens[fs::path(name).filename().string()];
    }
    return system_file_calls().open_directory(parent, name, follow, error);
  };
  calls.list = [](DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                  SystemError& error) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++listings;
    }
    return system_file_calls().list(directory, entries, error);
  };
  calls.list_opened = [](DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                         SystemError& error) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++listings;
    }
    return system_file_calls().list_opened(directory, entries, error);
  };
  struct Case {
    std::vector<std::string> arguments;
    std::size_t rows;  // directories run
    int listed;        // directories listed, each once
    bool opened_once;  // every directory opened once
  };
  const std::string base = root.string();
  const std::vector<Case> cases = {
      {{"--jobs", "1", "--recursive", base}, 4, 5, true},
      {{"--jobs", "4", "--recursive", base}, 4, 5, false},
      {{"--jobs", "1", base + "/a", base + "/b", base + "/c"}, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
    for (const std::string& name : names) fs::remove(root / name / "startoffset.txt");
    opens.clear();
    listings = 0;
    Captured captured;
    BatchServices services = capturing_services(captured);
    services.access = access_through(calls);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "--quiet");
    ASSERT_EQ(run_program(arguments, services), 0) << captured.err;
    EXPECT_EQ(lines_of(captured.out).size(), c.rows + 1);
    EXPECT_EQ(listings, c.listed);
    if (c.opened_once) {
      for (const auto& [name, count] : opens) EXPECT_EQ(count, 1) << name;
    }
    for (const std::string& name : names) {
      if (c.rows == 3 && name == "a/deep") continue;
      EXPECT_EQ(testing::read_file(root / name / "startoffset.txt"), "293.387") << name;
    }
  }
  forget_walked();
  fs::remove_all(root);
}

// A new file that an interrupted run left behind is removed with the run
// of its directory, whose row is a warning that says so, with the new
// value written. Without one, the row is ok. An unchanged directory writes
// nothing to tell the file system's time by: its leftover stays for a run
// that writes, and its row is ok.
// The same however the directories are reached and run: by the walk on
// threads (each opened again on its thread), by the walk on one, or given.
TEST(BatchTree, ALeftoverOfAnInterruptedRunIsRemovedWithAWarning) {
  const fs::path root = testing::scratch_path("leftover");
  const std::vector<std::vector<std::string>> arguments = {
      {"--jobs", "2", "--recursive", root.string()},
      {"--jobs", "1", "--recursive", root.string()},
      {"--jobs", "2", (root / "a").string(), (root / "b").string(), (root / "c").string()},
  };
  for (const std::vector<std::string>& argument : arguments) {
    SCOPED_TRACE(argument[1] + " " + argument[2]);
    fs::remove_all(root);
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(root / name);
      testing::write_file(root / name / "fft.txt", testing::example_fft);
      testing::write_file(root / name / "sr.txt", testing::example_sr);
    }
    testing::write_file(root / "c" / "startoffset.txt", "293.387");
    for (const char* name : {"a", "c"}) {
      const fs::path leftover = root / name / ".startoffset.txt.0123456789abcdef.tmp";
      testing::write_file(leftover, "1");
      fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    Captured run;
    ASSERT_EQ(run_program(argument, capturing_services(run)), 0);
    const std::vector<std::string> rows = lines_of(run.out);
    ASSERT_EQ(rows.size(), 4U) << run.out;
    const std::string removed = "removed a leftover temporary from an interrupted run";
    EXPECT_TRUE(rows[1].ends_with(",293.387,warning," + removed)) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",293.387,ok,")) << rows[2];
    EXPECT_TRUE(rows[3].ends_with(",293.387,ok,unchanged")) << rows[3];
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_EQ(testing::read_file(root / name / "startoffset.txt"), "293.387");
      EXPECT_EQ(std::distance(fs::directory_iterator(root / name), fs::directory_iterator()),
                name[0] == 'c' ? 4 : 3);
    }
  }
  fs::remove_all(root);
}

// A directory that cannot be read is one row, however it is reached: given
// as it is, or as a root of the walk. Empty numbers, status error.
TEST(BatchTree, AnUnreadableDirectoryIsOneKindOfRow) {
  const fs::path root = testing::scratch_path("unreadable");
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path file = root / "not-a-directory";
  testing::write_file(file, "x");
  const std::string row = file.string() + ",,,,,error,cannot read directory: Not a directory";
  for (const bool recursive : {false, true}) {
    for (const bool checked_first : {true, false}) {
      SCOPED_TRACE(std::string(recursive ? "walked" : "given") +
                   (checked_first ? "" : ", found by the run"));
      Captured captured;
      BatchServices services = capturing_services(captured);
      if (!checked_first)
        services.access.open = [](const std::string&) { return DirectoryOpening{}; };
      std::vector<std::string> arguments = {file.string()};
      if (recursive) arguments.insert(arguments.begin(), "--recursive");
      EXPECT_EQ(run_program(arguments, services), 1);
      EXPECT_EQ(lines_of(captured.out).at(1), row);
    }
  }
  fs::remove_all(root);
}

// A dry run foresees the failures that the real run meets, with the same
// reason, and writes nothing.
TEST(BatchTree, ADryRunForeseesWhatTheRunWouldFailWith) {
  const fs::path root = testing::scratch_path("foreseen");
  fs::remove_all(root);
  const fs::path outside = root / "outside.txt";
  const auto make = [&] {
    fs::remove_all(root);
    for (const char* name : {"directory", "fifo", "link", "plain"}) {
      fs::create_directories(root / "tree" / name);
      testing::write_file(root / "tree" / name / "fft.txt", testing::example_fft);
      testing::write_file(root / "tree" / name / "sr.txt", testing::example_sr);
    }
    testing::write_file(outside, "root's own");
    fs::create_directories(root / "tree" / "directory" / "startoffset.txt");
    ::mkfifo((root / "tree" / "fifo" / "STARTOFFSET.TXT").c_str(), 0644);
    fs::create_symlink(outside, root / "tree" / "link" / "startoffset.txt");
    return ::lchown((root / "tree" / "link" / "startoffset.txt").c_str(), 65534, 65534) == 0;
  };
  if (!make()) GTEST_SKIP() << "links cannot be given to another user here";
  Captured dry;
  EXPECT_EQ(
      run_program({"--dry-run", "--recursive", (root / "tree").string()}, capturing_services(dry)),
      1);
  EXPECT_FALSE(fs::exists(root / "tree" / "plain" / "startoffset.txt"));
  make();
  Captured real;
  EXPECT_EQ(run_program({"--recursive", (root / "tree").string()}, capturing_services(real)), 1);
  EXPECT_EQ(dry.out, real.out);
  const std::vector<std::string> rows = lines_of(dry.out);
  ASSERT_EQ(rows.size(), 5U) << dry.out;
  EXPECT_TRUE(rows[1].ends_with(",error,cannot write startoffset.txt: Is a directory")) << rows[1];
  EXPECT_TRUE(rows[2].ends_with(",error,cannot write startoffset.txt: a FIFO that nobody reads"))
      << rows[2];
  EXPECT_TRUE(rows[3].ends_with(
      ",error,\"cannot write startoffset.txt: a symbolic link of another user, not followed\""))
      << rows[3];
  EXPECT_TRUE(rows[4].ends_with(",ok,")) << rows[4];
  EXPECT_EQ(testing::read_file(outside), "root's own");
  fs::remove_all(root);
}

// The file of --output is replaced whole, with no temporary left, under
// its exact name (a case variant beside it stays as it was); another user's
// link planted at the name in a shared folder is refused and its target
// stays as it was.
TEST(BatchTree, TheOutputFileIsReplacedWholeAndNeverThroughAnotherUsersLink) {
  const fs::path root = testing::scratch_path("output");
  fs::remove_all(root);
  const fs::path run = root / "run";
  const fs::path out = root / "out";
  fs::create_directories(run);
  testing::write_file(run / "fft.txt", testing::example_fft);
  testing::write_file(run / "sr.txt", testing::example_sr);
  fs::create_directories(out);
  ASSERT_EQ(::chmod(out.c_str(), 01777), 0);
  testing::write_file(out / "part-1.jsonl", "old rows\n");
  testing::write_file(out / "PART-1.JSONL", "a case variant\n");
  Captured captured;
  EXPECT_EQ(run_program({"-qf", "jsonl", "--output-stem", (out / "part-1").string(), run.string()},
                        capturing_services(captured)),
            0);
  EXPECT_EQ(captured.out, "");
  EXPECT_EQ(captured.err, "");
  EXPECT_EQ(testing::read_file(out / "part-1.jsonl"),
            "{\"directory\":\"" + run.string() +
                "\",\"span\":\"9.287982\",\"clock\":\"143512\",\"mark\":\"2107.356\","
                "\"start_offset\":\"293.387\",\"status\":\"ok\",\"detail\":\"\"}\n");
  EXPECT_EQ(testing::read_file(out / "PART-1.JSONL"), "a case variant\n");

  const fs::path victim = root / "victim";
  testing::write_file(victim, "root's own\n");
  fs::create_symlink(victim, out / "part-0.csv");
  if (::lchown((out / "part-0.csv").c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "links cannot be given to another user here";
  }
  Captured refused;
  EXPECT_EQ(run_program({"--output-stem", (out / "part-0").string(), run.string()},
                        capturing_services(refused)),
            1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "startoffset-batch: cannot write " + (out / "part-0.csv").string() +
                             ": a symbolic link of another user, not followed\n");
  EXPECT_EQ(testing::read_file(victim), "root's own\n");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PART-1.JSONL", "part-0.csv", "part-1.done",
                                              "part-1.jsonl"}));
  fs::remove_all(root);
}

// The new files of --output that interrupted runs left behind go by the
// rule of startoffset.txt's: an old one is removed (and said), while a
// young one, one that a live run still holds (its lock), a second name of
// a file and one of a case variant of the name stay.
TEST(BatchTree, LeftoversOfTheOutputFileAreRemovedByTheSameRule) {
  const fs::path root = testing::scratch_path("output_leftovers");
  fs::remove_all(root);
  fs::create_directories(root / "run");
  testing::write_file(root / "run" / "fft.txt", testing::example_fft);
  testing::write_file(root / "run" / "sr.txt", testing::example_sr);
  const fs::path out = root / "part-0.csv";
  const auto leftover = [&](const char* name, bool old) {
    fs::path file = root / name;
    testing::write_file(file, "rows\n");
    if (old) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return file;
  };
  const fs::path removed = leftover(".part-0.csv.0123456789abcdef.tmp", true);
  const std::vector<fs::path> kept = {
      leftover(".part-0.csv.1123456789abcdef.tmp", false),
      leftover(".part-0.csv.2123456789abcdef.tmp", true),
      leftover(".part-0.csv.3123456789abcdef.tmp", true),
      leftover(".PART-0.CSV.4123456789abcdef.tmp", true),
  };
  const int live = ::open(kept[1].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  fs::create_hard_link(kept[2], root / "a second name");
  Captured captured;
  EXPECT_EQ(run_program({"--output", out.string(), (root / "run").string()},
                        capturing_services(captured)),
            0);
  ::close(live);
  EXPECT_TRUE(captured.err.starts_with(
      "startoffset-batch: removed a leftover temporary from an interrupted run (" + out.string() +
      ")\n"))
      << captured.err;
  EXPECT_FALSE(fs::exists(removed));
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(testing::read_file(out).ends_with(",293.387,ok,\n"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace startoffset
