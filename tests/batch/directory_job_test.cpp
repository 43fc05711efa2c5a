// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/directory_job.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace startoffset {
namespace {

// What the job handed the run, for each directory it ran.
struct RunSeen {
  std::string directory;
  bool write_output = false;
  bool keep_unchanged = false;
  // Whether the options carried a place to hold the new file, not what was put there.
  bool held = false;
};

// Replaces the job's services with lambdas that touch no disk and records each run in `seen`.
// services.run captures `this`, so a fixture must stay where it was built: a copy would record
// into the original.
struct JobFixture {
  std::vector<RunSeen> seen;
  BatchServices services;

  JobFixture() {
    // Directories given by name: "gone" cannot be opened; any other is
    // left for the run to open.
    services.access.open = [](const std::string& path) {
      DirectoryOpening opening;
      if (path == "gone") opening.problem = "no such directory";
      return opening;
    };
    services.run = [this](std::string_view directory, std::string_view,
                          const DirectoryRunOptions& options) {
      seen.push_back(RunSeen{std::string(directory), options.write_output, options.keep_unchanged,
                             options.held != nullptr});
      DirectoryRun run;
      // Four equal values give the row a known start, "a,1,1,1,1,ok" for directory "a".
      run.span = run.clock = run.mark = run.start_offset = "1";
      return run;
    };
  }

  static PendingDirectory given(std::string name, const char* name_problem = nullptr) {
    PendingDirectory directory;
    directory.item.directory = std::move(name);
    // Without a name problem the directory still counts as unchecked; with one, the verdict is
    // already there and its text is expected back in the row.
    directory.unchecked = name_problem == nullptr;
    directory.name_problem = name_problem;
    return directory;
  }

  // Runs `directories` as one block; the rows it filled.
  std::vector<FinishedRow> run(const BatchOptions& options,
                               std::vector<PendingDirectory> directories,
                               const std::function<bool()>& stop = [] { return false; }) const {
    const DirectoryJob job(options, services, false);
    std::vector<FinishedRow> rows(directories.size());
    std::vector<PendingDirectory*> directory_pointers;
    std::vector<FinishedRow*> row_pointers;
    // Pointer i of both lists belongs to directory i. Neither vector may grow after this point, or
    // the pointers would dangle.
    for (std::size_t i = 0; i < directories.size(); ++i) {
      directory_pointers.push_back(&directories[i]);
      row_pointers.push_back(&rows[i]);
    }
    // run_block returns how many rows it filled, and the unused ones at the end are cut off: two
    // directories with one run leave one row.
    rows.resize(job.run_block(directory_pointers, row_pointers, stop));
    return rows;
  }
};

// Four directories, two runs: "gone" fails at opening and "x\ny" by its name. Both still get an
// error row in their own place, and "b" runs after them.
TEST(DirectoryJob, OnlyADirectoryThatOpenedIsRunAndEachGetsItsRow) {
  JobFixture fixture;
  const std::vector<FinishedRow> rows =
      fixture.run(BatchOptions{}, {JobFixture::given("a"), JobFixture::given("gone"),
                                   JobFixture::given("x\ny", "name holds a line end"),
                                   JobFixture::given("b")});
  // ASSERT, not EXPECT, because the lines below index into `seen`.
  ASSERT_EQ(fixture.seen.size(), 2U);
  EXPECT_EQ(fixture.seen[0].directory, "a");
  EXPECT_EQ(fixture.seen[1].directory, "b");
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0].status, DirectoryStatus::ok);
  // rfind from position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the row free.
  EXPECT_EQ(rows[0].text.rfind("a,1,1,1,1,ok", 0), 0U) << rows[0].text;
  EXPECT_EQ(rows[1].status, DirectoryStatus::error);
  EXPECT_NE(rows[1].text.find("cannot read directory: no such directory"), std::string::npos)
      << rows[1].text;
  EXPECT_EQ(rows[2].status, DirectoryStatus::error);
  EXPECT_NE(rows[2].text.find("name holds a line end"), std::string::npos) << rows[2].text;
  EXPECT_EQ(rows[3].status, DirectoryStatus::ok);
}

TEST(DirectoryJob, TheRunWritesKeepsAndHoldsAsTheOptionsSay) {
  struct Case {
    const char* what;
    bool sync;
    bool dry_run;
    bool write_output;
    bool held;
  };
  // Writing depends on dry_run alone, while holding needs sync and no dry run. The third case has
  // sync on to show that the dry run wins.
  const Case cases[] = {
      {"synced: the new file held for its block", true, false, true, true},
      {"--no-sync: left to the system", false, false, true, false},
      {"a dry run: nothing written, nothing held", true, true, false, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so `seen` holds just that case's run.
    JobFixture fixture;
    BatchOptions options;
    options.sync = c.sync;
    options.dry_run = c.dry_run;
    fixture.run(options, {JobFixture::given("a")});
    ASSERT_EQ(fixture.seen.size(), 1U) << c.what;
    EXPECT_EQ(fixture.seen[0].write_output, c.write_output) << c.what;
    EXPECT_TRUE(fixture.seen[0].keep_unchanged) << c.what;
    EXPECT_EQ(fixture.seen[0].held, c.held) << c.what;
  }
}

TEST(DirectoryJob, NoDirectoryStartsOnceStopHolds) {
  JobFixture fixture;
  const std::vector<FinishedRow> rows =
      fixture.run(BatchOptions{}, {JobFixture::given("a"), JobFixture::given("b")},
                  [&fixture] { return !fixture.seen.empty(); });
  EXPECT_EQ(rows.size(), 1U);
  EXPECT_EQ(fixture.seen.size(), 1U);
}

}  // namespace
}  // namespace startoffset
