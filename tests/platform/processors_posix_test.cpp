// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The processors the program may run on: its own affinity mask, as taskset
// or a job's CPU set limits it, not the machine's count nor another
// process's mask.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/posix_affinity.h"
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

// A machine of 4,096 processors: a mask of fewer refused as the kernel
// refuses it (EINVAL), and the two allowed ones beyond the first 1,024.
int affinity_of_4096(pid_t /*pid*/, std::size_t size, cpu_set_t* mask) {
  if (size < CPU_ALLOC_SIZE(4096)) {
    errno = EINVAL;
    return -1;
  }
  CPU_SET_S(7, size, mask);
  CPU_SET_S(3000, size, mask);
  return 0;
}

int affinity_refused(pid_t /*pid*/, std::size_t /*size*/, cpu_set_t* /*mask*/) {
  errno = EPERM;
  return -1;
}

int affinity_always_too_small(pid_t /*pid*/, std::size_t /*size*/, cpu_set_t* /*mask*/) {
  errno = EINVAL;
  return -1;
}

// The mask grows past 1,024 processors until the system takes it; where it
// never does, or the call fails otherwise, the machine's count is the answer.
TEST(Processors, TheMaskGrowsUntilTheSystemTakesIt) {
  const unsigned machine = std::max(std::thread::hardware_concurrency(), 1U);
  EXPECT_EQ(usable_processor_count(affinity_of_4096), 2U);
  EXPECT_EQ(usable_processor_count(affinity_refused), machine);
  EXPECT_EQ(usable_processor_count(affinity_always_too_small), machine);
}

}  // namespace
}  // namespace startoffset
