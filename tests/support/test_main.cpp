// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The main of every test binary.
#include <gtest/gtest.h>

#include "support/test_process.h"

int main(int argc, char** argv) {
  startoffset::testing::prepare_test_process();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
