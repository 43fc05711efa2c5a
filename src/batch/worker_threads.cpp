// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/worker_threads.h"

#include <system_error>
#include <utility>

namespace startoffset {

WorkerThreads::WorkerThreads(std::size_t most, ThreadStarter start_thread,
                             std::function<bool()> has_work, std::function<void(Lock& lock)> work)
    : has_work_(std::move(has_work)),
      work_(std::move(work)),
      start_thread_(std::move(start_thread)),
      most_(most) {}

WorkerThreads::~WorkerThreads() { close(); }

void WorkerThreads::start_for(std::size_t waiting) {
  std::size_t wanted = waiting > idle_ ? waiting - idle_ : 0;
  while (wanted-- > 0 && threads_.size() < most_) {
    try {
      threads_.push_back(start_thread_([this] { run(); }));
    } catch (const std::system_error&) {
      // The system gives no more threads: go on with those there are.
      most_ = threads_.size();
    }
  }
}

void WorkerThreads::close() {
  {
    const std::lock_guard lock(mutex_);
    if (closing_) return;
    closing_ = true;
  }
  work_waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerThreads::run() {
  Lock lock(mutex_);
  for (;;) {
    ++idle_;
    work_waiting_.wait(lock, [this] { return closing_ || has_work_(); });
    --idle_;
    if (!has_work_()) return;  // closing, and nothing is left to take
    work_(lock);
  }
}

}  // namespace startoffset
