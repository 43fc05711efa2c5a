// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace startoffset::testing {

// Hands out paths under the work directory and moves whole files in binary mode, so that CR LF
// stays as it is. scratch_file() fills a path from scratch_path() through write_file(), and
// read_file() rests on file_bytes(). One counter serves the whole process: in a test named Reads,
// the stem "a" may give Reads_1_a and then Reads_2_a.
std::string scratch_path(std::string_view stem) {
  static int counter = 0;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test != nullptr ? test->name() : "outside_a_test";
  std::string path = std::string(STARTOFFSET_TEST_WORK_DIR) + "/" + name + "_" +
                     std::to_string(++counter) + "_" + std::string(stem);
  // The counter restarts with each process, so an earlier run may have left a file of this name.
  std::remove(path.c_str());
  return path;
}

std::string scratch_file(std::string_view stem, std::string_view bytes) {
  std::string path = scratch_path(stem);
  write_file(path, bytes);
  return path;
}

std::optional<std::string> file_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string read_file(const std::filesystem::path& path) { return file_bytes(path).value_or(""); }

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace startoffset::testing
