// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/ordered_pipeline.h"

#include <algorithm>
#include <utility>

namespace startoffset {

// Runs directories through a queue of slots that is filled at the back, claimed from the front and
// emptied from the front once results are final. The count taken_ splits it: slots before it are
// claimed or final, slots from it on still wait. Callers submit, wait, then collect with
// take_ready, while pool threads run compute_taken; all of them share the pool's lock, which is
// released during the computation.
OrderedPipeline::OrderedPipeline(Compute compute, std::function<bool()> stop,
                                 ThreadStarter start_thread, std::size_t threads,
                                 std::size_t window, std::size_t min_block, std::size_t max_block)
    : compute_(std::move(compute)),
      stop_(std::move(stop)),
      window_size_(window == 0 ? 1 : window),
      min_block_(std::clamp<std::size_t>(min_block, 1, std::max<std::size_t>(max_block, 1))),
      max_block_(max_block == 0 ? 1 : max_block),
      threads_(
          threads, std::move(start_thread), [this] { return taken_ < window_.size(); },
          [this](WorkerThreads::Lock& lock) { compute_taken(lock); }) {}

OrderedPipeline::~OrderedPipeline() {
  drop_waiting();
  threads_.close();
}

std::size_t OrderedPipeline::room() {
  const WorkerThreads::Lock lock = threads_.lock();
  // The min keeps the subtraction from wrapping when more was submitted than the window size,
  // since submit does not check for room.
  return window_size_ - std::min(window_.size(), window_size_);
}

bool OrderedPipeline::front_final() const {
  return !window_.empty() &&
         (window_.front().state == State::done || window_.front().state == State::skipped);
}

void OrderedPipeline::submit(std::vector<PendingDirectory>& directories) {
  if (directories.empty()) return;
  bool on_this_thread = false;
  {
    const WorkerThreads::Lock lock = threads_.lock();
    for (PendingDirectory& directory : directories)
      window_.push_back(Slot{std::move(directory), {}, State::waiting});
    const std::size_t waiting = window_.size() - taken_;
    // Threads for the directories that no idle thread will take; with
    // none from the system, the directories are computed here.
    threads_.start_for(waiting);
    on_this_thread = threads_.started() == 0;
    // Wakes one idle thread per full block's worth of waiting directories. With 70 waiting and
    // blocks of 32, the loop passes at 0, 32 and 64, so up to three threads are woken.
    for (std::size_t woken = 0; woken < threads_.idle() && woken * max_block_ < waiting; ++woken) {
      threads_.wake_one();
    }
  }
  directories.clear();
  if (!on_this_thread) return;
  // No thread but this one touches the window.
  std::vector<PendingDirectory*> directories_of_block;
  std::vector<FinishedRow*> rows;
  while (taken_ < window_.size()) {
    const std::size_t size = std::min(window_.size() - taken_, max_block_);
    directories_of_block.clear();
    rows.clear();
    for (std::size_t i = taken_; i < taken_ + size; ++i) {
      directories_of_block.push_back(&window_[i].directory);
      rows.push_back(&window_[i].row);
    }
    const std::size_t computed = compute_(directories_of_block, rows, stop_);
    for (std::size_t i = 0; i < size; ++i) {
      // Slots that compute_ did not reach are marked skipped, which is final as well, so
      // take_ready can still remove them.
      window_[taken_ + i].state = i < computed ? State::done : State::skipped;
    }
    taken_ += size;
  }
}

bool OrderedPipeline::take_ready(std::vector<FinishedRow>& rows) {
  const WorkerThreads::Lock lock = threads_.lock();
  bool taken = false;
  while (front_final()) {
    if (window_.front().state == State::done) rows.push_back(std::move(window_.front().row));
    window_.pop_front();
    // Final slots lie before taken_, so removing one at the front shifts the boundary down with
    // it.
    --taken_;
    taken = true;
  }
  return taken;
}

void OrderedPipeline::wait(std::optional<std::chrono::steady_clock::duration> timeout,
                           bool wake_on_stop) {
  WorkerThreads::Lock lock = threads_.lock();
  // An empty window counts as ready, because no thread would be left to signal.
  const auto ready = [&] { return window_.empty() || front_final() || (wake_on_stop && stop_()); };
  if (timeout) {
    row_ready_.wait_for(lock, *timeout, ready);
  } else {
    row_ready_.wait(lock, ready);
  }
}

// Pops from the back only, so slots claimed by threads keep their place and the pointers to them
// stay valid.
void OrderedPipeline::drop_waiting() {
  const WorkerThreads::Lock lock = threads_.lock();
  while (window_.size() > taken_) window_.pop_back();
}

bool OrderedPipeline::empty() {
  const WorkerThreads::Lock lock = threads_.lock();
  return window_.empty();
}

// On a thread of the pool, with the window locked: takes a block of the
// oldest directories waiting and computes it unlocked.
void OrderedPipeline::compute_taken(WorkerThreads::Lock& lock) {
  const std::size_t waiting = window_.size() - taken_;
  // With 100 waiting and 4 threads at most, a block is 100 / 8 = 12. With 5 waiting the quotient
  // is 0 and the lower bound lifts it to min_block_, or to 5 if that is less. The size therefore
  // never exceeds what waits, and the constructor keeps min_block_ within max_block_, as clamp
  // requires.
  const std::size_t size = std::clamp<std::size_t>(waiting / (2 * threads_.most()),
                                                   std::min(waiting, min_block_), max_block_);
  std::vector<Slot*> block;
  std::vector<PendingDirectory*> directories;
  std::vector<FinishedRow*> rows;
  block.reserve(size);
  directories.reserve(size);
  rows.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Claimed under the lock, so no two threads get the same slot. Pointers are kept instead of
    // indexes because take_ready may pop older slots meanwhile, which shifts the indexes.
    Slot& slot = window_[taken_++];
    slot.state = State::taken;
    block.push_back(&slot);
    directories.push_back(&slot.directory);
    rows.push_back(&slot.row);
  }
  lock.unlock();
  const std::size_t computed = compute_(directories, rows, stop_);
  lock.lock();
  for (std::size_t i = 0; i < size; ++i)
    block[i]->state = i < computed ? State::done : State::skipped;
  // The caller waits for the oldest directory, or for the stop.
  if (front_final() || computed < size) row_ready_.notify_one();
}

}  // namespace startoffset
