// A bounded window of directories in flight over a pool of threads: items
// go in in order, each is computed on some thread, and rows come out in the
// order the items went in. Memory is bounded by the window, not by the
// number of items.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/directory_source.h"
#include "batch/row_format.h"

namespace startoffset {

class OrderedPipeline {
 public:
  using Compute = std::function<BatchRow(WorkItem& item)>;

  // With `threads` 0 every item is computed at once on the caller's thread
  // as it goes in. Threads are started as items wait for one, up to
  // `threads`. At most `window` items are in the window at once.
  OrderedPipeline(Compute compute, std::size_t threads, std::size_t window);
  // Waits for the items taken by a thread; the rest are not computed.
  ~OrderedPipeline();
  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  bool has_room();
  void submit(WorkItem item);
  // The row of the oldest item when it is computed.
  std::optional<BatchRow> take_ready();
  // Waits until the oldest item's row is ready, or the time has passed.
  void wait_for_row(std::chrono::milliseconds timeout);
  // Drops the items that no thread has taken yet; those taken still finish.
  // Since threads take items in order, what is left is the oldest ones.
  void drop_waiting();
  bool empty();

 private:
  struct Slot {
    WorkItem item;
    BatchRow row;
    bool done = false;
  };

  void work();

  Compute compute_;
  std::size_t max_threads_;
  std::size_t window_size_;
  std::mutex mutex_;
  std::condition_variable item_waiting_;
  std::condition_variable row_ready_;
  std::deque<Slot> window_;  // window_[0] is the oldest item
  std::size_t taken_ = 0;    // window_[0 .. taken_) are taken by a thread or done
  std::size_t busy_ = 0;     // threads computing an item
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace startoffset
