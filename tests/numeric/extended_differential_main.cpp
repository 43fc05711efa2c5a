// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Runs N random cases of the extended model against the native x87 long
// double (N from the first argument, 10^7 by default; an optional second
// argument is the seed). The last line of output is "N passed, M failed";
// the exit status is 1 on any failure, and 77 (skipped) where the target has
// no 64-bit-significand long double.
#include <cstdio>
#include <cstdlib>

#include "support/native_extended.h"

int main(int argc, char** argv) {
  if (const char* why = startoffset::testing::native_extended_unavailable()) {
    std::printf("skipped: %s\n0 passed, 0 failed\n", why);
    return 77;
  }
#if LDBL_MANT_DIG == 64
  const unsigned long long cases = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000ULL;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1ULL;
  startoffset::testing::ExtendedDifferential differential(seed);
  differential.run(cases);
  for (const auto& failure : differential.first_failures()) std::printf("%s\n", failure.c_str());
  std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(differential.passed()),
              static_cast<unsigned long long>(differential.failed()));
  return differential.failed() == 0 ? 0 : 1;
#else
  (void)argc;
  (void)argv;
#endif
}
