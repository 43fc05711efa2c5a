// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The processors the program may run on: its own affinity mask, as taskset
// or a job's CPU set limits it, not the machine's count nor another
// process's mask.
#include <sched.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/processors.h"

namespace startoffset {
namespace {

TEST(Processors, TheCountIsThatOfTheOwnAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> processors;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
  }
  if (processors.size() < 2) GTEST_SKIP() << "a single processor here";
  // Masks of 1 to 5 processors, from the second one allowed on, as
  // `taskset -c 2-6` gives 5 of a larger machine's; set on a thread of the
  // test's own (the mask is the calling thread's), whose count is asked there.
  for (std::size_t wanted = 1; wanted <= 5 && wanted < processors.size(); ++wanted) {
    SCOPED_TRACE(std::to_string(wanted) + " processors");
    bool set = false;
    unsigned counted = 0;
    std::thread thread([&] {
      cpu_set_t mask;
      CPU_ZERO(&mask);
      for (std::size_t i = 1; i <= wanted; ++i) CPU_SET(processors[i], &mask);
      set = sched_setaffinity(0, sizeof mask, &mask) == 0;
      if (set) counted = usable_processor_count();
    });
    thread.join();
    if (!set) GTEST_SKIP() << "no affinity mask can be set here";
    EXPECT_EQ(counted, wanted);
  }
}

}  // namespace
}  // namespace startoffset
