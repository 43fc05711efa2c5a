// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The rule that sizes a run to the files the process may hold open: how
// many directories a durable block keeps open, and how many of the walk's
// a thread keeps, for the jobs, the listers and their tables of open files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/directory_walk.h"

namespace startoffset {

// How the files the process may hold open are shared out: the most
// directories of a durable block (each stays open until the block is
// synced) and the most directories of the walk a thread keeps open.
struct OpenFilePlan {
  std::size_t block = 1;
  std::size_t walk = walk_open_limit;
};

// The plan for `limit` open files, `in_use` of them taken before the run,
// `jobs` threads running directories and `listers` listing the walk
// ahead, each with a table of its own or all in the process's one table.
// A directory of a durable block holds `per_block_directory` open files
// until the block is placed: the directory, and its new file (held open and
// locked, so that no other run takes it for a leftover).
// The blocks shrink first, to one directory, then the walk's directories,
// to the root and one below it; nothing when even that does not fit.
std::optional<OpenFilePlan> plan_open_files(std::size_t limit, std::size_t in_use,
                                            std::size_t jobs, std::size_t listers, bool recursive,
                                            bool own_tables, std::size_t largest_block,
                                            std::size_t per_block_directory);

// The jobs a run takes and their plan.
struct JobPlan {
  std::uint32_t jobs = 1;
  std::optional<OpenFilePlan> files;  // nothing: too few open files even for one job
};

// The plan for a run of up to `jobs` jobs (`held`: each block's new files
// held open until it is synced, up to 64 directories a block). Where the
// limit leaves too little for every job, fewer jobs run, down to one,
// before the run is refused: each thread takes open files of its own (its
// walk's directories, its block, its run's files). A walk with more than
// one job has a lister for every two jobs; one job walks and lists on its
// own thread, in the process's table.
JobPlan plan_jobs(std::size_t limit, std::size_t in_use, std::uint32_t jobs, bool recursive,
                  bool own_tables, bool held);

}  // namespace startoffset
