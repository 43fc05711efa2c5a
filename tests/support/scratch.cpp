#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace startoffset::testing {

std::string scratch_path(std::string_view stem) {
  static int counter = 0;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test != nullptr ? test->name() : "outside_a_test";
  std::string path = std::string(STARTOFFSET_TEST_WORK_DIR) + "/" + name + "_" +
                     std::to_string(++counter) + "_" + std::string(stem);
  std::remove(path.c_str());
  return path;
}

}  // namespace startoffset::testing
