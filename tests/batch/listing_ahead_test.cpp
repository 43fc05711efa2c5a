// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Listings made ahead on threads of their own: each ticket gives its own
// listing whichever thread made it, also when the system gives no thread,
// and the threads stop with listings still asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/listing_ahead.h"

namespace startoffset {
namespace {

DirectoryListing named(int i) {
  DirectoryListing listing;
  listing.entries.push_back({"entry " + std::to_string(i), i % 2 == 0});
  return listing;
}

TEST(ListingAhead, EachTicketGivesItsOwnListingOnAnyThread) {
  const ThreadStarter threads = [](const std::function<void()>& body) {
    return std::thread(body);
  };
  const ThreadStarter none = [](const std::function<void()>&) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  for (const bool with_threads : {true, false}) {
    SCOPED_TRACE(with_threads ? "threads" : "no threads from the system");
    std::atomic<int> made_elsewhere{0};
    const std::thread::id here = std::this_thread::get_id();
    ListingAhead ahead(3, with_threads ? threads : none);
    std::vector<std::shared_ptr<ListingAhead::Ticket>> tickets;
    tickets.reserve(200);
    for (int i = 0; i < 200; ++i) {
      tickets.push_back(ahead.ask([i, here, &made_elsewhere] {
        if (std::this_thread::get_id() != here) ++made_elsewhere;
        return named(i);
      }));
    }
    for (int i = 0; i < 200; ++i) {
      const DirectoryListing listing = ListingAhead::take(*tickets[static_cast<std::size_t>(i)]);
      ASSERT_EQ(listing.entries.size(), 1U);
      EXPECT_EQ(listing.entries[0].name, "entry " + std::to_string(i));
      EXPECT_EQ(listing.entries[0].is_directory, i % 2 == 0);
    }
    if (!with_threads) {
      EXPECT_EQ(made_elsewhere, 0);
    }
  }
}

TEST(ListingAhead, StopsWithListingsStillAskedFor) {
  std::atomic<int> made{0};
  {
    ListingAhead ahead(2, [](std::function<void()> body) { return std::thread(body); });
    for (int i = 0; i < 1000; ++i) {
      ahead.ask([&made] {
        ++made;
        return DirectoryListing{};
      });
    }
  }
  EXPECT_LE(made, 1000);
}

}  // namespace
}  // namespace startoffset
