// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/open_file_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace startoffset {
namespace {

// The rule over the limits where it changes its answer, each case beside
// its neighbour. A held block (the durable default) holds two files a
// directory, up to 64 directories; without it a block is one directory,
// one file. The plans are worked out from the rule by hand:
//   shared table:  fixed = in_use + (jobs > 1 ? walk : 0) + jobs * job
//                          + listers * (walk + 1), sharing = jobs * per
//   own tables:    fixed = in_use + job + (jobs > 1 ? walk + 1 : 0),
//                  sharing = per
// where job = run files (1 held, 2 not) + (walk - 1), and walk = 0 for
// the walk's terms when the run is not recursive.
TEST(OpenFilePlan, BlocksShrinkFirstThenTheWalk) {
  struct Case {
    const char* what;
    std::size_t limit;
    std::size_t in_use;
    std::size_t jobs;
    std::size_t listers;
    bool recursive;
    bool own_tables;
    bool held;
    std::optional<OpenFilePlan> plan;
  };
  constexpr std::size_t no_limit = SIZE_MAX;
  const Case cases[] = {
      {"no limit: the largest block, the whole walk", no_limit, 3, 4, 2, true, false, true,
       OpenFilePlan{64, 16}},
      {"no limit, no held block", no_limit, 3, 1, 0, false, false, false, OpenFilePlan{1, 16}},
      // One job, not recursive, nothing held: 3 + 2 beside the block's 1.
      {"one job: just enough", 6, 3, 1, 0, false, false, false, OpenFilePlan{1, 16}},
      {"one job: one short", 5, 3, 1, 0, false, false, false, std::nullopt},
      {"one job: the list and --output open too", 8, 5, 1, 0, false, false, false,
       OpenFilePlan{1, 16}},
      // Four jobs in one table, held: 3 + 4 * 1 fixed, 4 * 2 a directory of a block.
      {"shared table: the largest block", 1024, 3, 4, 0, false, false, true, OpenFilePlan{64, 16}},
      {"shared table: a block cut to what fits", 40, 3, 4, 0, false, false, true,
       OpenFilePlan{4, 16}},
      {"shared table: one directory a block", 15, 3, 4, 0, false, false, true, OpenFilePlan{1, 16}},
      {"shared table: not even that", 14, 3, 4, 0, false, false, true, std::nullopt},
      // The same with a table each: 3 + 1 fixed, 2 a directory.
      {"own tables: the block counted once", 20, 3, 4, 0, false, true, true, OpenFilePlan{8, 16}},
      {"own tables: one directory a block", 6, 3, 4, 0, false, true, true, OpenFilePlan{1, 16}},
      {"own tables: not even that", 5, 3, 4, 0, false, true, true, std::nullopt},
      // A walk with four jobs and two listers in one table: 5 + 7 * walk fixed.
      {"walk, shared: the whole walk", 125, 3, 4, 2, true, false, true, OpenFilePlan{1, 16}},
      {"walk, shared: one directory fewer kept", 124, 3, 4, 2, true, false, true,
       OpenFilePlan{1, 15}},
      {"walk, shared: a large limit", 2000, 3, 4, 2, true, false, true, OpenFilePlan{64, 16}},
      {"walk, shared: the root and one below it", 27, 3, 4, 2, true, false, true,
       OpenFilePlan{1, 2}},
      {"walk, shared: not even that", 26, 3, 4, 2, true, false, true, std::nullopt},
      // The same with a table each: 4 + 2 * walk fixed.
      {"walk, own tables: the whole walk", 38, 3, 4, 2, true, true, true, OpenFilePlan{1, 16}},
      {"walk, own tables: one directory fewer kept", 37, 3, 4, 2, true, true, true,
       OpenFilePlan{1, 15}},
      // One job walking, nothing held: 4 + walk fixed, 1 a block.
      {"walk, one job: the whole walk", 21, 3, 1, 0, true, false, false, OpenFilePlan{1, 16}},
      {"walk, one job: five kept", 10, 3, 1, 0, true, false, false, OpenFilePlan{1, 5}},
      {"walk, one job: the root and one below it", 7, 3, 1, 0, true, false, false,
       OpenFilePlan{1, 2}},
      {"walk, one job: not even that", 6, 3, 1, 0, true, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<OpenFilePlan> plan =
        plan_open_files(c.limit, c.in_use, c.jobs, c.listers, c.recursive, c.own_tables,
                        c.held ? 64 : 1, c.held ? 2 : 1);
    EXPECT_EQ(plan.has_value(), c.plan.has_value()) << c.what;
    if (plan && c.plan) {
      EXPECT_EQ(plan->block, c.plan->block) << c.what;
      EXPECT_EQ(plan->walk, c.plan->walk) << c.what;
    }
  }
}

// Jobs are cut, one at a time, to the most whose plan fits, and a run is
// refused only where one job does not fit. Worked out by the same rule: a
// walk with more jobs has one lister for every two jobs.
TEST(OpenFilePlan, JobsAreCutToWhatTheLimitHoldsBeforeTheRunIsRefused) {
  struct Case {
    const char* what;
    std::size_t limit;
    std::uint32_t jobs;
    bool recursive;
    bool own_tables;
    bool held;
    std::uint32_t jobs_run;
    std::optional<OpenFilePlan> plan;
  };
  const Case cases[] = {
      {"room for every job", 1024, 4, false, false, true, 4, OpenFilePlan{64, 16}},
      // 3 + 4 fixed, 4 * 2 a directory of a block.
      {"every job, one directory a block", 15, 4, false, false, true, 4, OpenFilePlan{1, 16}},
      {"one file short: a job fewer", 14, 4, false, false, true, 3, OpenFilePlan{1, 16}},
      {"room for one job alone", 6, 4, false, false, true, 1, OpenFilePlan{1, 16}},
      {"not even one job", 5, 4, false, false, true, 1, std::nullopt},
      {"a table each: every job fits", 6, 4, false, true, true, 4, OpenFilePlan{1, 16}},
      // Four jobs walking need 27; three, with two listers, 23.
      {"a walk: a job fewer", 26, 4, true, false, true, 3, OpenFilePlan{1, 2}},
      {"a walk: one job keeps the root and one below it", 7, 2, true, false, false, 1,
       OpenFilePlan{1, 2}},
      {"a walk: not even one job", 6, 2, true, false, false, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const JobPlan plan = plan_jobs(c.limit, 3, c.jobs, c.recursive, c.own_tables, c.held);
    EXPECT_EQ(plan.jobs, c.jobs_run) << c.what;
    EXPECT_EQ(plan.files.has_value(), c.plan.has_value()) << c.what;
    if (plan.files && c.plan) {
      EXPECT_EQ(plan.files->block, c.plan->block) << c.what;
      EXPECT_EQ(plan.files->walk, c.plan->walk) << c.what;
    }
  }
}

}  // namespace
}  // namespace startoffset
