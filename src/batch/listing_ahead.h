// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Directories of a walk listed ahead of it, on threads of their own: the
// walk goes through its directories one at a time in byte order of their
// paths, and finds most of their listings made when it comes to them, so
// that listing (an open and a read of the directory each) is not the one
// thread's work that every other thread waits for. The threads are a pool
// (worker_threads.h); the rule here is the tickets.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "batch/worker_threads.h"
#include "files/directory_files.h"

namespace startoffset {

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
  void make_next(WorkerThreads::Lock& lock);

  std::deque<std::shared_ptr<Ticket>> queue_;
  static constexpr std::size_t wake_batch = 8;
  // Its lock is the queue's; last, so that its threads are gone before the
  // queue is.
  WorkerThreads threads_;
};

}  // namespace startoffset
