// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Directories of a walk listed ahead of it, on threads of their own: the
// walk goes through its directories one at a time in byte order of their
// paths, and finds most of their listings made when it comes to them, so
// that listing (an open and a read of the directory each) is not the one
// thread's work that every other thread waits for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/directory_files.h"

namespace startoffset {

// Starts a thread that runs the function; throws std::system_error when
// the system gives no thread.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

class ListingAhead {
 public:
  class Ticket;

  // At most `threads` threads, started when the first listing is asked
  // for; as many as the system gives (none: each listing is made when it
  // is taken).
  ListingAhead(std::size_t threads, ThreadStarter start_thread);
  // Waits for the listings being made; those not started are dropped.
  ~ListingAhead();
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // Has `list` run on one of the threads.
  std::shared_ptr<Ticket> ask(std::function<DirectoryListing()> list);
  // The listing: made here when no thread has started it, else waited for.
  static DirectoryListing take(Ticket& ticket);

 private:
  void work();

  std::size_t max_threads_;
  ThreadStarter start_thread_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::deque<std::shared_ptr<Ticket>> queue_;
  bool closing_ = false;
  std::size_t idle_ = 0;  // threads waiting for a listing to make
  static constexpr std::size_t wake_batch = 8;
  std::vector<std::thread> threads_;
};

}  // namespace startoffset
