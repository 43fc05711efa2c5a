// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/open_file_plan.h"

#include <algorithm>
#include <cstdint>

namespace startoffset {

std::optional<OpenFilePlan> plan_open_files(std::size_t limit, std::size_t in_use,
                                            std::size_t jobs, std::size_t listers, bool recursive,
                                            bool own_tables, std::size_t largest_block,
                                            std::size_t per_block_directory) {
  if (limit == SIZE_MAX) return OpenFilePlan{largest_block, walk_open_limit};
  // A run's own files beside its directory: the new file, and the old one
  // compared with it (or a parameter file, or the directory listed for
  // leftovers). Where a block holds its new files, the new file is
  // counted with its block's directory.
  const std::size_t run_files = per_block_directory > 1 ? 1 : 2;
  const std::size_t least = recursive ? walk_open_least : walk_open_limit;
  for (std::size_t walk = walk_open_limit; walk >= least; --walk) {
    // A job thread holds its block's directories and its run's files; in
    // a walk, the directory run is one of the walk's it keeps. A lister
    // keeps the walk's and the one it lists; the thread that walks the
    // tree keeps the walk's (with one job, the same thread's). A table of
    // a thread's own starts as a copy of the process's: one walk's
    // directories come into it.
    const std::size_t walked = recursive ? walk : 0;
    const std::size_t job = run_files + (recursive ? walk - 1 : 0);
    const std::size_t lister = walk + 1;
    const std::size_t fixed =
        own_tables ? in_use + job + (recursive && jobs > 1 ? lister : 0)
                   : in_use + (jobs > 1 ? walked : 0) + jobs * job + listers * lister;
    const std::size_t sharing = (own_tables ? 1 : jobs) * per_block_directory;
    if (fixed + sharing <= limit) {
      return OpenFilePlan{std::min((limit - fixed) / sharing, largest_block), walk};
    }
  }
  return std::nullopt;
}

JobPlan plan_jobs(std::size_t limit, std::size_t in_use, std::uint32_t jobs, bool recursive,
                  bool own_tables, bool held) {
  JobPlan plan;
  for (plan.jobs = std::max<std::uint32_t>(jobs, 1);; --plan.jobs) {
    const bool more = plan.jobs > 1;
    const std::size_t listers =
        more && recursive ? std::max<std::size_t>(1, (std::size_t{plan.jobs} + 1) / 2) : 0;
    plan.files = plan_open_files(limit, in_use, plan.jobs, listers, recursive, own_tables && more,
                                 held ? 64 : 1, held ? 2 : 1);
    if (plan.files || !more) return plan;
  }
}

}  // namespace startoffset
