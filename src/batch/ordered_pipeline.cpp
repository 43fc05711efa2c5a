// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/ordered_pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace startoffset {

OrderedPipeline::OrderedPipeline(Compute compute, std::function<bool()> stop,
                                 ThreadStarter start_thread, std::size_t threads,
                                 std::size_t window, std::size_t min_block, std::size_t max_block)
    : compute_(std::move(compute)),
      stop_(std::move(stop)),
      start_thread_(std::move(start_thread)),
      max_threads_(threads),
      window_size_(window == 0 ? 1 : window),
      min_block_(std::clamp<std::size_t>(min_block, 1, std::max<std::size_t>(max_block, 1))),
      max_block_(max_block == 0 ? 1 : max_block) {}

OrderedPipeline::~OrderedPipeline() {
  {
    const std::lock_guard lock(mutex_);
    while (window_.size() > taken_) window_.pop_back();
    closing_ = true;
  }
  item_waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t OrderedPipeline::room() {
  const std::lock_guard lock(mutex_);
  return window_size_ - std::min(window_.size(), window_size_);
}

bool OrderedPipeline::front_final() const {
  return !window_.empty() &&
         (window_.front().state == State::done || window_.front().state == State::skipped);
}

// Starts threads for the directories that no idle thread will take.
void OrderedPipeline::start_threads() {
  const std::size_t waiting = window_.size() - taken_;
  std::size_t wanted = waiting > idle_ ? waiting - idle_ : 0;
  while (wanted-- > 0 && threads_.size() < max_threads_) {
    try {
      threads_.push_back(start_thread_([this] { work(); }));
    } catch (const std::system_error&) {
      // The system gives no more threads: go on with those there are, or
      // on the caller's thread when there is none.
      max_threads_ = threads_.size();
    }
  }
}

void OrderedPipeline::submit(std::vector<PendingDirectory>& directories) {
  if (directories.empty()) return;
  bool on_this_thread = false;
  {
    const std::lock_guard lock(mutex_);
    for (PendingDirectory& directory : directories)
      window_.push_back(Slot{std::move(directory), {}, State::waiting});
    start_threads();
    on_this_thread = threads_.empty();
    const std::size_t waiting = window_.size() - taken_;
    for (std::size_t woken = 0; woken < idle_ && woken * max_block_ < waiting; ++woken) {
      item_waiting_.notify_one();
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
      window_[taken_ + i].state = i < computed ? State::done : State::skipped;
    }
    taken_ += size;
  }
}

bool OrderedPipeline::take_ready(std::vector<FinishedRow>& rows) {
  const std::lock_guard lock(mutex_);
  bool taken = false;
  while (front_final()) {
    if (window_.front().state == State::done) rows.push_back(std::move(window_.front().row));
    window_.pop_front();
    --taken_;
    taken = true;
  }
  return taken;
}

void OrderedPipeline::wait(std::optional<std::chrono::steady_clock::duration> timeout,
                           bool wake_on_stop) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return window_.empty() || front_final() || (wake_on_stop && stop_()); };
  if (timeout) {
    row_ready_.wait_for(lock, *timeout, ready);
  } else {
    row_ready_.wait(lock, ready);
  }
}

void OrderedPipeline::drop_waiting() {
  const std::lock_guard lock(mutex_);
  while (window_.size() > taken_) window_.pop_back();
}

bool OrderedPipeline::empty() {
  const std::lock_guard lock(mutex_);
  return window_.empty();
}

void OrderedPipeline::work() {
  std::vector<Slot*> block;
  std::vector<PendingDirectory*> directories;
  std::vector<FinishedRow*> rows;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    item_waiting_.wait(lock, [this] { return closing_ || taken_ < window_.size(); });
    --idle_;
    if (taken_ == window_.size()) return;  // closing, and nothing is left to take
    const std::size_t waiting = window_.size() - taken_;
    const std::size_t size = std::clamp<std::size_t>(waiting / (2 * max_threads_),
                                                     std::min(waiting, min_block_), max_block_);
    block.clear();
    directories.clear();
    rows.clear();
    for (std::size_t i = 0; i < size; ++i) {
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
}

}  // namespace startoffset
