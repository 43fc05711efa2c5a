// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A pool of worker threads for one kind of work: started on demand, as
// many as the work needs and the system gives, up to a most; idle ones
// wait without a timeout until they are woken for work or closed. What the
// work is, and in which order it is taken, is the user's: its state lives
// under the pool's lock, and the pool asks it whether there is work and has
// a thread take and do some.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace startoffset {

// Starts a thread that runs the function; throws std::system_error when
// the system gives no thread.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

class WorkerThreads {
 public:
  using Lock = std::unique_lock<std::mutex>;

  // `has_work` says, under the lock, whether a thread has work to take;
  // `work` takes some and does it: called with the lock held, it lets go
  // of the lock while it works and holds it again when it returns.
  WorkerThreads(std::size_t most, ThreadStarter start_thread, std::function<bool()> has_work,
                std::function<void(Lock& lock)> work);
  // Closes, unless that was done.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // The lock of the user's state.
  Lock lock() { return Lock(mutex_); }

  // Under the lock: starts threads for `waiting` pieces of work that no
  // idle thread will take, as far as the most allows. When the system
  // gives no more threads, the most becomes the number there are (none:
  // the user does its work on its own thread).
  void start_for(std::size_t waiting);
  // Under the lock: the threads started, the most there may be, and those
  // waiting for work.
  std::size_t started() const { return threads_.size(); }
  std::size_t most() const { return most_; }
  std::size_t idle() const { return idle_; }

  // Wakes an idle thread (with or without the lock).
  void wake_one() { work_waiting_.notify_one(); }

  // Without the lock: lets the threads finish the work there is (the user
  // drops first what it wants left undone) and waits for them.
  void close();

 private:
  void run();

  std::function<bool()> has_work_;
  std::function<void(Lock& lock)> work_;
  ThreadStarter start_thread_;
  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable work_waiting_;
  std::size_t idle_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace startoffset
