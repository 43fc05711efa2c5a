#include "batch/ordered_pipeline.h"

#include <system_error>
#include <utility>

namespace startoffset {

OrderedPipeline::OrderedPipeline(Compute compute, std::size_t threads, std::size_t window)
    : compute_(std::move(compute)), max_threads_(threads), window_size_(window == 0 ? 1 : window) {}

OrderedPipeline::~OrderedPipeline() {
  {
    const std::lock_guard lock(mutex_);
    window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(taken_), window_.end());
    closing_ = true;
  }
  item_waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool OrderedPipeline::has_room() {
  const std::lock_guard lock(mutex_);
  return window_.size() < window_size_;
}

void OrderedPipeline::submit(WorkItem item) {
  {
    const std::lock_guard lock(mutex_);
    window_.push_back(Slot{std::move(item), {}, false});
    const std::size_t waiting = window_.size() - taken_;
    const std::size_t idle = threads_.size() - busy_;
    if (waiting > idle && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // The system gives no more threads: go on with those there are, or
        // on this thread when there is none.
        max_threads_ = threads_.size();
      }
    }
  }
  if (max_threads_ != 0) {
    item_waiting_.notify_one();
    return;
  }
  // No thread but this one touches the window.
  Slot& slot = window_.back();
  slot.row = compute_(slot.item);
  slot.done = true;
  ++taken_;
}

std::optional<BatchRow> OrderedPipeline::take_ready() {
  const std::lock_guard lock(mutex_);
  if (window_.empty() || !window_.front().done) return std::nullopt;
  BatchRow row = std::move(window_.front().row);
  window_.pop_front();
  --taken_;
  return row;
}

void OrderedPipeline::wait_for_row(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  row_ready_.wait_for(lock, timeout, [this] { return window_.empty() || window_.front().done; });
}

void OrderedPipeline::drop_waiting() {
  const std::lock_guard lock(mutex_);
  window_.erase(window_.begin() + static_cast<std::ptrdiff_t>(taken_), window_.end());
}

bool OrderedPipeline::empty() {
  const std::lock_guard lock(mutex_);
  return window_.empty();
}

void OrderedPipeline::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    item_waiting_.wait(lock, [this] { return closing_ || taken_ < window_.size(); });
    if (taken_ == window_.size()) return;  // closing, and nothing is left to take
    // A slot stays where it is until its row is taken, and a deque keeps
    // its elements in place when others are added or removed at its ends.
    Slot& slot = window_[taken_++];
    ++busy_;
    lock.unlock();
    BatchRow row = compute_(slot.item);
    lock.lock();
    slot.row = std::move(row);
    slot.done = true;
    --busy_;
    if (&slot == &window_.front()) row_ready_.notify_one();
  }
}

}  // namespace startoffset
