// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/batch_process.h"

#include "support/scratch.h"

namespace startoffset::testing {

// Rebuilds `root` from nothing as forty directories with two small input files each, and returns
// `--jobs 4` followed by their names relative to `root`; `odd_name` stands in for d30,
// twenty-first of d10 to d49.
std::vector<std::string> held_tree(const std::filesystem::path& root, const std::string& odd_name) {
  std::filesystem::remove_all(root);
  std::vector<std::string> arguments = {"--jobs", "4"};
  for (int i = 10; i < 50; ++i) {
    const std::string name = i == 30 ? odd_name : "d" + std::to_string(i);
    std::filesystem::create_directories(root / name);
    write_file(root / name / "fft.txt", "7 143512");
    write_file(root / name / "sr.txt", "44100 4096 100");
    arguments.push_back(name);
  }
  return arguments;
}

}  // namespace startoffset::testing
