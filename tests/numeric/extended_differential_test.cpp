// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The model against the native x87 long double, where the target has it:
// random operations compared bit for bit, NaNs included.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/native_extended.h"

namespace startoffset::testing {
namespace {

TEST(ExtendedDifferential, AgreesWithNativeX87) {
  if (const char* why = native_extended_unavailable()) GTEST_SKIP() << why;
#if LDBL_MANT_DIG == 64
  ExtendedDifferential differential(20240611);
  differential.run(100000);
  std::printf("extended differential: %llu passed, %llu failed\n",
              static_cast<unsigned long long>(differential.passed()),
              static_cast<unsigned long long>(differential.failed()));
  for (const auto& failure : differential.first_failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(differential.failed(), 0U);
#endif
}

}  // namespace
}  // namespace startoffset::testing
