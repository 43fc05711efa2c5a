// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

#include "platform/processors.h"

namespace startoffset {

// Counts the set bits of the process's affinity mask (binary 1011 gives 3); if the call fails or
// the mask is zero, hardware_concurrency() is used, raised to at least 1.
unsigned usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
  }
  return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace startoffset
