// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Prints the facts of the target, so a log from qemu or wine shows what ran.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>

#include "support/platform_features.h"

TEST(SystemInfo, Print) {
  const char* system = startoffset::testing::system_family();
  std::printf("system %s, pointer bits %d, FLT_EVAL_METHOD %d, LDBL_MANT_DIG %d\n", system,
              static_cast<int>(sizeof(void*) * CHAR_BIT), static_cast<int>(FLT_EVAL_METHOD),
              LDBL_MANT_DIG);
  SUCCEED();
}
