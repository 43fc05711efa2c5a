// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/listing_ahead.h"

#include <system_error>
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
    : max_threads_(threads), start_thread_(std::move(start_thread)) {}

ListingAhead::~ListingAhead() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  asked_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<ListingAhead::Ticket> ListingAhead::ask(std::function<DirectoryListing()> list) {
  auto ticket = std::make_shared<Ticket>(std::move(list));
  {
    const std::lock_guard lock(mutex_);
    while (threads_.size() < max_threads_) {
      try {
        threads_.push_back(start_thread_([this] { work(); }));
      } catch (const std::system_error&) {
        max_threads_ = threads_.size();  // the system gives no more
      }
    }
    if (threads_.empty()) return ticket;  // made when it is taken
    queue_.push_back(ticket);
    // A thread is woken for a few listings at once, not for each: waking
    // one costs more than a listing. A listing that no thread has started
    // when the walk comes to it is made by the walk.
    if (idle_ == 0 || queue_.size() < wake_batch) return ticket;
  }
  asked_.notify_one();
  return ticket;
}

DirectoryListing ListingAhead::take(Ticket& ticket) {
  ticket.make();
  return ticket.wait();
}

void ListingAhead::work() {
  for (;;) {
    std::shared_ptr<Ticket> ticket;
    {
      std::unique_lock lock(mutex_);
      if (queue_.empty()) {
        ++idle_;
        asked_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        --idle_;
      }
      if (closing_) return;
      ticket = std::move(queue_.front());
      queue_.pop_front();
    }
    ticket->make();
  }
}

}  // namespace startoffset
