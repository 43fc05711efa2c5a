// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix_affinity.h"
#include "platform/processors.h"

namespace startoffset {

unsigned usable_processor_count() { return usable_processor_count(::sched_getaffinity); }

unsigned usable_processor_count(AffinityCall call) {
  // The mask grows until it holds every processor the system knows of.
  for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
    cpu_set_t* mask = CPU_ALLOC(processors);
    if (mask == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, mask);
    const int result = call(0, size, mask);
    const int count = result == 0 ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (result == 0) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) break;
  }
  return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace startoffset
