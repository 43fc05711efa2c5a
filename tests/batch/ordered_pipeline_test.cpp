// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The window of directories over a pool of threads, driven as the batch
// drives it: rows come out in the order the directories went in, every
// directory computed has its row, and a stop ends the run with the
// directories taken still finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/ordered_pipeline.h"

namespace startoffset {
namespace {

struct Case {
  const char* name;
  std::size_t threads;
  bool system_gives_threads = true;
  bool slow_first = false;     // the first directory takes a while
  std::size_t stop_after = 0;  // the stop holds once this many are computed (0: never)
};

struct Outcome {
  std::vector<int> rows;   // the directories of the rows, as they came out
  std::set<int> computed;  // the directories computed
};

constexpr int directory_count = 500;

std::string text_of(int number) {
  char text[16];
  return {text, std::to_chars(text, text + sizeof text, number).ptr};
}

// The directory a row or a name is of; -1 for one of none.
int number_of(const std::string& text) {
  int number = -1;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// Puts the directories into the window as it has room, in chunks, and
// takes the rows as they come, until every directory (or, after the stop,
// every one taken) has been through: the directories of the rows.
std::vector<int> drive(OrderedPipeline& pipeline, const std::function<bool()>& stop) {
  std::vector<int> rows;
  int next = 0;
  std::vector<FinishedRow> ready;
  for (;;) {
    const bool stopped = stop();
    if (stopped) pipeline.drop_waiting();
    for (std::size_t room = pipeline.room(); !stopped && next < directory_count && room > 0;
         room = pipeline.room()) {
      std::vector<PendingDirectory> directories;
      for (; next < directory_count && directories.size() < std::min<std::size_t>(room, 8);
           ++next) {
        directories.emplace_back().item.directory = text_of(next);
      }
      pipeline.submit(directories);
    }
    ready.clear();
    const bool got = pipeline.take_ready(ready);
    for (const FinishedRow& row : ready) rows.push_back(number_of(row.text));
    if ((next == directory_count || stopped) && pipeline.empty()) return rows;
    if (!got) pipeline.wait(std::chrono::milliseconds(10), !stopped);
  }
}

Outcome run_pipeline(const Case& c) {
  std::mutex computed_mutex;
  Outcome outcome;
  std::atomic<std::size_t> computed{0};
  const auto stop = [&] { return c.stop_after != 0 && computed >= c.stop_after; };
  const auto compute = [&](std::span<PendingDirectory* const> directories,
                           std::span<FinishedRow* const> rows,
                           const std::function<bool()>& stop_now) {
    std::size_t done = 0;
    for (; done < directories.size() && !stop_now(); ++done) {
      const std::string& name = directories[done]->item.directory;
      if (c.slow_first && name == "0") std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rows[done]->text = name;
      {
        const std::lock_guard lock(computed_mutex);
        outcome.computed.insert(number_of(name));
      }
      ++computed;
    }
    return done;
  };
  const ThreadStarter threads = [](std::function<void()> body) { return std::thread(body); };
  const ThreadStarter none = [](const std::function<void()>&) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  {
    OrderedPipeline pipeline(compute, stop, c.system_gives_threads ? threads : none, c.threads, 64,
                             1, 8);
    outcome.rows = drive(pipeline, stop);
  }
  return outcome;
}

TEST(OrderedPipeline, RowsInOrderNoneLost) {
  const Case cases[] = {
      {"no thread: on the caller's", 0},
      {"one thread", 1},
      {"four threads", 4},
      {"none from the system", 4, false},
      {"one thread, a slow first directory", 1, true, true},
      {"four threads, a slow first directory", 4, true, true},
      {"no thread, stopped after 100", 0, true, false, 100},
      {"one thread, stopped after 100", 1, true, false, 100},
      {"four threads, stopped after 100", 4, true, false, 100},
      {"four threads, a slow first directory, stopped after 100", 4, true, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_pipeline(c);
    // In order, each once, and exactly the directories computed.
    EXPECT_TRUE(std::is_sorted(outcome.rows.begin(), outcome.rows.end()));
    EXPECT_EQ(std::set<int>(outcome.rows.begin(), outcome.rows.end()).size(), outcome.rows.size());
    EXPECT_EQ(std::set<int>(outcome.rows.begin(), outcome.rows.end()), outcome.computed);
    if (c.stop_after == 0) {
      EXPECT_EQ(outcome.rows.size(), std::size_t{directory_count});
    } else {
      // Each thread looks at the stop before each directory: it may have
      // started one more each when the stop came.
      EXPECT_GE(outcome.rows.size(), c.stop_after);
      EXPECT_LE(outcome.rows.size(), c.stop_after + std::max<std::size_t>(c.threads, 1));
    }
  }
}

}  // namespace
}  // namespace startoffset
