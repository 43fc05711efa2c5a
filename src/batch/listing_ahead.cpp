// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/listing_ahead.h"

#include <cstdint>
#include <utility>

namespace startoffset {

class ListingAhead::Ticket {
 public:
  explicit Ticket(std::function<DirectoryListing()> list) : list_(std::move(list)) {}

  // Makes the listing unless another thread has started it; false then.
  bool make() {
    {
      const std::lock_guard lock(mutex_);
      if (state_ != State::asked) return false;
      state_ = State::making;
    }
    DirectoryListing listing = list_();
    {
      const std::lock_guard lock(mutex_);
      listing_ = std::move(listing);
      list_ = nullptr;
      state_ = State::made;
    }
    made_.notify_all();
    return true;
  }

  DirectoryListing wait() {
    std::unique_lock lock(mutex_);
    made_.wait(lock, [this] { return state_ == State::made; });
    return std::move(listing_);
  }

 private:
  enum class State { asked, making, made };
  std::mutex mutex_;
  std::condition_variable made_;
  State state_ = State::asked;
  std::function<DirectoryListing()> list_;
  DirectoryListing listing_;
};

ListingAhead::ListingAhead(std::size_t threads, ThreadStarter start_thread)
    : threads_(
          threads, std::move(start_thread), [this] { return !queue_.empty(); },
          [this](WorkerThreads::Lock& lock) { make_next(lock); }) {}

ListingAhead::~ListingAhead() {
  {
    const WorkerThreads::Lock lock = threads_.lock();
    queue_.clear();
  }
  threads_.close();
}

std::shared_ptr<ListingAhead::Ticket> ListingAhead::ask(std::function<DirectoryListing()> list) {
  auto ticket = std::make_shared<Ticket>(std::move(list));
  {
    const WorkerThreads::Lock lock = threads_.lock();
    threads_.start_for(SIZE_MAX);                // all of them, at the first listing asked for
    if (threads_.started() == 0) return ticket;  // made when it is taken
    queue_.push_back(ticket);
    // A thread is woken for a few listings at once, not for each: waking
    // one costs more than a listing. A listing that no thread has started
    // when the walk comes to it is made by the walk.
    if (threads_.idle() == 0 || queue_.size() < wake_batch) return ticket;
  }
  threads_.wake_one();
  return ticket;
}

DirectoryListing ListingAhead::take(Ticket& ticket) {
  ticket.make();
  return ticket.wait();
}

// On a thread of the pool, with the queue locked.
void ListingAhead::make_next(WorkerThreads::Lock& lock) {
  std::shared_ptr<Ticket> ticket = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  ticket->make();
  ticket.reset();  // a ticket the walk has let go of is freed unlocked
  lock.lock();
}

}  // namespace startoffset
