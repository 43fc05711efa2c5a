// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A thread with a table of open files of its own: what it opens and closes
// does not touch the other threads' descriptors, and what they open later
// it does not see.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/thread_files.h"

namespace startoffset {
namespace {

bool is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

TEST(ThreadFiles, AThreadsOwnTableKeepsItsOpensAndClosesToItself) {
  const int before = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(before, 0);
  bool own = false;
  int opened_there = -1;
  bool sees_before = false;
  bool before_closed_there = false;
  std::atomic<int> opened_here = -1;
  bool sees_later = true;
  std::thread thread([&] {
    own = give_thread_own_file_table();
    if (!own) return;
    sees_before = is_open(before);
    opened_there = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    before_closed_there = ::close(before) == 0;
  });
  thread.join();
  if (!own) {
    ::close(before);
    GTEST_SKIP() << "no table of a thread's own here";
  }
  EXPECT_TRUE(sees_before);  // a copy of the table as it was
  EXPECT_TRUE(before_closed_there);
  EXPECT_TRUE(is_open(before)) << "closed on the thread, closed here too";
  ASSERT_GE(opened_there, 0);
  EXPECT_FALSE(is_open(opened_there)) << "opened there, seen here";

  std::thread later([&] {
    if (!give_thread_own_file_table()) {
      opened_here = -3;
      return;
    }
    opened_here = -2;
    while (opened_here == -2) std::this_thread::yield();
    sees_later = is_open(opened_here);
  });
  while (opened_here == -1) std::this_thread::yield();
  if (opened_here == -2) opened_here = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  later.join();
  EXPECT_FALSE(sees_later) << "opened here after the thread took its table, seen there";
  ::close(opened_here);
  ::close(before);
}

}  // namespace
}  // namespace startoffset
