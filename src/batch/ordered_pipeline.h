// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A bounded window of directories in flight over a pool of threads
// (worker_threads.h), whose rule here is the window and its order:
// directories go in in order, threads take them in blocks of consecutive
// ones and compute each block at once, and rows come out in the order the
// directories went in. Memory is bounded by the window, not by the number of
// directories. The caller waits for the oldest directory only, so that it
// wakes about once per block, not once per directory; idle threads wait
// without a timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/directory_stream.h"
#include "batch/worker_threads.h"
#include "run/directory_run.h"

namespace startoffset {

// A directory's row as it is printed, with its status for the counts.
struct FinishedRow {
  std::string text;
  DirectoryStatus status = DirectoryStatus::ok;
};

class OrderedPipeline {
 public:
  // Fills the rows of the first directories of a block, in order, and
  // says how many it filled: it asks `stop` before each directory and
  // starts none once it holds.
  using Compute = std::function<std::size_t(std::span<PendingDirectory* const> directories,
                                            std::span<FinishedRow* const> rows,
                                            const std::function<bool()>& stop)>;

  // Threads are started as directories wait for one, up to `threads`;
  // when the system gives none, the directories are computed on the
  // caller's thread as they go in. Once `stop` holds, no directory starts
  // any more. At most `window` directories are in the window at once. A
  // thread takes a share of the directories waiting (half of them spread
  // over all threads), so that blocks are small while few wait, but at
  // least `min_block` of them (or all there are) and at most `max_block`.
  OrderedPipeline(Compute compute, std::function<bool()> stop, ThreadStarter start_thread,
                  std::size_t threads, std::size_t window, std::size_t min_block = 1,
                  std::size_t max_block = 32);
  // Waits for the directories taken by a thread; the rest are not computed.
  ~OrderedPipeline();
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // How many more directories the window takes.
  std::size_t room();
  // Moves the directories into the window, in order, and empties `directories`.
  void submit(std::vector<PendingDirectory>& directories);
  // Appends to `rows` the rows of the oldest directories, in order, as far
  // as each is computed (one skipped after `stop` has no row). False when
  // the oldest directory is not final yet.
  bool take_ready(std::vector<FinishedRow>& rows);
  // Waits until the oldest directory is final, `stop` holds (with
  // `wake_on_stop`), or the time has passed (with a timeout).
  void wait(std::optional<std::chrono::steady_clock::duration> timeout, bool wake_on_stop);
  // Drops the directories that no thread has taken yet; those taken still
  // finish.
  void drop_waiting();
  bool empty();

 private:
  enum class State { waiting, taken, done, skipped };
  struct Slot {
    PendingDirectory directory;
    FinishedRow row;
    State state = State::waiting;
  };

  void compute_taken(WorkerThreads::Lock& lock);
  bool front_final() const;

  Compute compute_;
  std::function<bool()> stop_;
  std::size_t window_size_;
  std::size_t min_block_;
  std::size_t max_block_;
  std::condition_variable row_ready_;
  // window_[0] is the oldest directory. A slot stays where it is until its
  // row is taken: a deque keeps its elements in place when others are
  // added or removed at its ends.
  std::deque<Slot> window_;
  std::size_t taken_ = 0;  // window_[0 .. taken_) are taken by a thread, or final
  // Its lock is the window's; last, so that its threads are gone before the
  // window is.
  WorkerThreads threads_;
};

}  // namespace startoffset
