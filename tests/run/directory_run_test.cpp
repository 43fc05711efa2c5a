// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory: what it computes and writes, what it reports
// of each parameter file, and the same results from many threads at once.
#include "run/directory_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

using testing::example_fft;
using testing::example_sr;

enum class Output { none, old_value, directory };

struct DirectoryCase {
  const char* name;
  std::optional<std::string> fft;  // none: no such file
  std::optional<std::string> sr;
  Output output;
  const char* offset;
  bool write;
  DirectoryStatus status;
  std::string detail;  // a detail ending in ": " is a start: the system's reason follows
  std::string output_text;
  std::optional<std::string> file_after;  // "startoffset.txt" afterwards; none: no file
};

const DirectoryCase directory_cases[] = {
    {"example", example_fft, example_sr, Output::none, "2.5", true, DirectoryStatus::ok, "",
     "295.887", "295.887"},
    {"offset_with_outer_blanks", example_fft, example_sr, Output::old_value, "  1 2 ", true,
     DirectoryStatus::ok, "", "294.387", "294.387"},
    {"fft_missing", std::nullopt, example_sr, Output::none, "", true, DirectoryStatus::warning,
     "fft.txt missing", "5.38703", "5.38703"},
    {"both_missing", std::nullopt, std::nullopt, Output::none, "", true, DirectoryStatus::warning,
     "fft.txt missing; sr.txt missing", "nan", "nan"},
    {"fft_short", "7\r\n", example_sr, Output::none, "", true, DirectoryStatus::warning,
     "fft.txt holds 1 of 2 items", "5.38703", "5.38703"},
    {"sr_short_and_empty_fft", "", "44100 4096", Output::none, "", true, DirectoryStatus::warning,
     "fft.txt holds 0 of 2 items; sr.txt holds 2 of 3 items", "0.7430385", "0.7430385"},
    // An empty line is an empty item, not a missing one.
    {"empty_item_counts", "7\r\n\r\n", example_sr, Output::none, "", true, DirectoryStatus::ok, "",
     "5.38703", "5.38703"},
    {"output_is_directory", example_fft, example_sr, Output::directory, "", true,
     DirectoryStatus::error, "cannot write startoffset.txt: ", "293.387", std::nullopt},
    {"warnings_then_error", std::nullopt, example_sr, Output::directory, "", true,
     DirectoryStatus::error, "fft.txt missing; cannot write startoffset.txt: ", "5.38703",
     std::nullopt},
    {"dry_run", example_fft, example_sr, Output::none, "2.5", false, DirectoryStatus::ok, "",
     "295.887", std::nullopt},
    {"dry_run_keeps_old_file", std::nullopt, example_sr, Output::old_value, "", false,
     DirectoryStatus::warning, "fft.txt missing", "5.38703", "an old value"},
    // A dry run tells the failure that the real run would meet.
    {"dry_run_unwritable", example_fft, example_sr, Output::directory, "", false,
     DirectoryStatus::error, "cannot write startoffset.txt: ", "293.387", std::nullopt},
};

// Each case has a directory of its own, and one more for each thread.
fs::path case_directory(const DirectoryCase& c, int copy = 0) {
  return fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run" /
         (c.name + (copy == 0 ? std::string() : "_" + std::to_string(copy)));
}

void prepare(const DirectoryCase& c, int copy = 0) {
  const fs::path dir = case_directory(c, copy);
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (c.fft) testing::write_file(dir / "fft.txt", *c.fft);
  if (c.sr) testing::write_file(dir / "sr.txt", *c.sr);
  if (c.output == Output::old_value) testing::write_file(dir / "startoffset.txt", "an old value");
  if (c.output == Output::directory) fs::create_directory(dir / "startoffset.txt");
}

DirectoryRun run_case(const DirectoryCase& c, int copy = 0) {
  DirectoryRunOptions options;
  options.write_output = c.write;
  return run_in_directory(case_directory(c, copy).string(), c.offset, options);
}

void expect_case(const DirectoryCase& c, const DirectoryRun& run, int copy = 0) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(run.status, c.status);
  if (c.detail.ends_with(": ")) {
    EXPECT_TRUE(run.detail.starts_with(c.detail)) << run.detail;
    EXPECT_GT(run.detail.size(), c.detail.size()) << "the system's reason follows";
  } else {
    EXPECT_EQ(run.detail, c.detail);
  }
  EXPECT_EQ(run.output_text, c.output_text);
  const fs::path output = case_directory(c, copy) / "startoffset.txt";
  if (c.file_after) {
    EXPECT_EQ(testing::file_bytes(output), *c.file_after);
  } else {
    EXPECT_FALSE(fs::is_regular_file(output));
  }
}

TEST(DirectoryRun, ReportsFileProblemsAndWritesTheFile) {
  for (const DirectoryCase& c : directory_cases) {
    prepare(c);
    expect_case(c, run_case(c));
  }
}

// The four numbers of the console line, bit for bit.
TEST(DirectoryRun, NumbersOfTheConsoleLine) {
  const DirectoryCase& example = directory_cases[0];
  prepare(example);
  const DirectoryRun run = run_case(example);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(run.span), 0x41149B93U);
  EXPECT_EQ(run.clock, 143512.0F);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(run.mark), 0x4503B5B2U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(run.start_offset), 0x4393F188U);
}

TEST(DirectoryRun, ParameterFileThatCannotBeRead) {
  const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run" / "sr_directory";
  fs::remove_all(dir);
  fs::create_directories(dir / "sr.txt");
  testing::write_file(dir / "fft.txt", example_fft);
  const DirectoryRun run = run_in_directory(dir.string(), "", {});
  EXPECT_EQ(run.status, DirectoryStatus::warning);
  EXPECT_TRUE(run.detail.starts_with("sr.txt unreadable: ")) << run.detail;
  EXPECT_GT(run.detail.size(), std::string("sr.txt unreadable: ").size());
  EXPECT_EQ(run.output_text, "nan");
}

// "" and "." name the current directory; a relative path is taken from it.
TEST(DirectoryRun, CurrentAndRelativeDirectory) {
  const DirectoryCase& example = directory_cases[0];
  prepare(example);
  const fs::path saved = fs::current_path();
  fs::current_path(case_directory(example).parent_path());
  const DirectoryRun relative = run_in_directory(example.name, "2.5", {});
  fs::current_path(case_directory(example));
  const DirectoryRun here = run_in_directory("", "2.5", {});
  const DirectoryRun dot = run_in_directory(".", "2.5", {});
  fs::current_path(saved);
  for (const DirectoryRun& run : {relative, here, dot}) {
    EXPECT_EQ(run.status, DirectoryStatus::ok) << run.detail;
    EXPECT_EQ(run.output_text, "295.887");
  }
}

bool same(const DirectoryRun& a, const DirectoryRun& b) {
  return std::bit_cast<std::uint32_t>(a.span) == std::bit_cast<std::uint32_t>(b.span) &&
         std::bit_cast<std::uint32_t>(a.clock) == std::bit_cast<std::uint32_t>(b.clock) &&
         std::bit_cast<std::uint32_t>(a.mark) == std::bit_cast<std::uint32_t>(b.mark) &&
         std::bit_cast<std::uint32_t>(a.start_offset) ==
             std::bit_cast<std::uint32_t>(b.start_offset) &&
         a.output_text == b.output_text && a.status == b.status && a.detail == b.detail;
}

// Every case on each of 8 threads at once, many times over, each thread in
// copies of the case directories of its own: each run gives what the case
// gives on one thread alone, and leaves the same file.
TEST(DirectoryRun, SameResultsFromEightThreadsAtOnce) {
  constexpr int thread_count = 8;
  constexpr int rounds = 25;
  std::vector<DirectoryRun> alone;
  for (const DirectoryCase& c : directory_cases) {
    prepare(c);
    alone.push_back(run_case(c));
    for (int copy = 1; copy <= thread_count; ++copy) prepare(c, copy);
  }
  std::vector<int> mismatches(thread_count + 1, 0);
  std::vector<std::thread> threads;
  for (int copy = 1; copy <= thread_count; ++copy) {
    threads.emplace_back([&, copy] {
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(directory_cases); ++i) {
          if (!same(run_case(directory_cases[i], copy), alone[i])) {
            ++mismatches[static_cast<std::size_t>(copy)];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int copy = 1; copy <= thread_count; ++copy) {
    EXPECT_EQ(mismatches[static_cast<std::size_t>(copy)], 0) << "thread " << copy;
    for (std::size_t i = 0; i < std::size(directory_cases); ++i) {
      expect_case(directory_cases[i], alone[i], copy);
    }
  }
}

}  // namespace
}  // namespace startoffset
