// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory: what it computes and writes, what it finds
// (each fact, and the row's status and detail made of them), and the same
// results from many threads at once.
#include "run/directory_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/row_format.h"
#include "output/number_format.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

using testing::example_fft;
using testing::example_sr;

// The state of "startoffset.txt" before a run. A directory of that name makes the write fail
// without any change of permissions, and a dry run must find that failure too.
enum class Output { none, old_value, directory };

// One row of the table that several tests share. The name becomes a directory name, so it must be
// unique, and must not equal another row's name with "_1" to "_8" added.
struct DirectoryCase {
  const char* name;
  std::optional<std::string> fft;  // none: no such file
  std::optional<std::string> sr;
  Output output;
  const char* offset;
  // False makes a dry run: the numbers are still computed, but the file must stay as it was.
  bool write;
  DirectoryStatus status;
  std::string detail;  // a detail ending in ": " is a start: the system's reason follows
  std::string start_offset;
  // None only rules out a regular file, so the rows where a directory stands in the file's place
  // pass too.
  std::optional<std::string> file_after;  // "startoffset.txt" afterwards; none: no file
};

// The first row must stay the worked example: two tests below take it as directory_cases[0] and
// expect its numbers.
const DirectoryCase directory_cases[] = {
    {"example", example_fft, example_sr, Output::none, "2.5", true, DirectoryStatus::ok, "",
     "295.887", "295.887"},
    {"offset_with_outer_blanks", example_fft, example_sr, Output::old_value, "  1 2 ", true,
     DirectoryStatus::ok, "", "294.387", "294.387"},
    {"fft_missing", std::nullopt, example_sr, Output::none, "", true, DirectoryStatus::warning,
     "fft.txt missing", "5.38703", "5.38703"},
    {"both_missing", std::nullopt, std::nullopt, Output::none, "", true, DirectoryStatus::warning,
     "fft.txt missing; sr.txt missing; start offset is nan", "nan", "nan"},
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
  // Copy 0 is the plain name, used on the main thread; copy 3 of "example" is "example_3".
  return fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run" /
         (c.name + (copy == 0 ? std::string() : "_" + std::to_string(copy)));
}

// Must come before run_case, which sets nothing up itself. It empties the directory first, so that
// no result of an earlier test passes for one of this run.
void prepare(const DirectoryCase& c, int copy = 0) {
  const fs::path dir = case_directory(c, copy);
  fs::remove_all(dir);
  fs::create_directories(dir);
  // No value and an empty string differ: the first leaves the file out ("fft.txt missing"), the
  // second makes an empty file ("fft.txt holds 0 of 2 items").
  if (c.fft) testing::write_file(dir / "fft.txt", *c.fft);
  if (c.sr) testing::write_file(dir / "sr.txt", *c.sr);
  if (c.output == Output::old_value) testing::write_file(dir / "startoffset.txt", "an old value");
  if (c.output == Output::directory) fs::create_directory(dir / "startoffset.txt");
}

// May be called again on the same directory without prepare; a writing run then meets the file
// that the run before it left.
DirectoryRun run_case(const DirectoryCase& c, int copy = 0) {
  DirectoryRunOptions options;
  options.write_output = c.write;
  return run_in_directory(case_directory(c, copy).string(), c.offset, options);
}

// The row's status and detail of a run, as the batch makes them.
BatchRow row_of(const DirectoryRun& run) {
  // The other fields keep their defaults, so the status and detail made from this row reflect the
  // run alone.
  BatchRow row;
  row.run = run;
  return row;
}
DirectoryStatus status_of(const DirectoryRun& run) { return row_status(row_of(run)); }
std::string detail_of(const DirectoryRun& run) { return row_detail(row_of(run)); }

// Checks a run already made. The copy only selects the directory whose "startoffset.txt" is looked
// at, so a result from one copy can be checked against the file of another.
void expect_case(const DirectoryCase& c, const DirectoryRun& run, int copy = 0) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(status_of(run), c.status);
  const std::string detail = detail_of(run);
  // The system's words differ between platforms, so only the start is compared, and the length
  // shows that some reason follows it.
  if (c.detail.ends_with(": ")) {
    EXPECT_TRUE(detail.starts_with(c.detail)) << detail;
    EXPECT_GT(detail.size(), c.detail.size()) << "the system's reason follows";
  } else {
    EXPECT_EQ(detail, c.detail);
  }
  EXPECT_EQ(run.start_offset, c.start_offset);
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

// What a run finds, fact by fact, before any text is made of it.
enum class File : std::uint8_t { whole, missing, unreadable, short_of_items };

// The order matters: a failed read can also leave too few items, so it is tested before the count.
// A directory in the file's place may fail at the opening or only at the first read, depending on
// the system; both give unreadable.
File file_fact(const ParameterFileReport& file) {
  if (!file.opened) return file.missing ? File::missing : File::unreadable;
  if (file.read_failed) return File::unreadable;
  return file.items_read < file.items_wanted ? File::short_of_items : File::whole;
}

// Looks at the fields of the run directly, where the table test above sees most of them only
// through the row's status and detail.
TEST(DirectoryRun, FindsEachFact) {
  const struct {
    const char* name;
    const char* offset;
    // Float32 ends near 3.4e38, so "1e39" gives inf, while "1e38" stays finite but is so large
    // that adding some 293 is lost, which leaves "1e+38".
    const char* start_offset;        // the run's text of it
    std::optional<std::string> fft;  // none: no such file; "/": a directory
    std::optional<std::string> sr;
    std::optional<std::string> output;  // "startoffset.txt" before; "/": a directory
    File fft_found;
    File sr_found;
    bool write;
    bool not_finite;
    // Bytes are compared, not values: an old "295.887" counts as unchanged, but "295.8870", the
    // same number, does not.
    bool unchanged;
    // Expected for the dry run as well, which reports that the write would fail.
    bool write_failed;
  } cases[] = {
      {"whole", "2.5", "295.887", example_fft, example_sr, std::nullopt, File::whole, File::whole,
       true, false, false, false},
      {"missing", "", "5.38703", std::nullopt, example_sr, std::nullopt, File::missing, File::whole,
       true, false, false, false},
      {"unreadable", "", "nan", example_fft, "/", std::nullopt, File::whole, File::unreadable, true,
       true, false, false},
      {"short", "", "0.7430385", "7\r\n", "44100 4096", std::nullopt, File::short_of_items,
       File::short_of_items, true, false, false, false},
      {"unchanged", "2.5", "295.887", example_fft, example_sr, "295.887", File::whole, File::whole,
       true, false, true, false},
      {"changed", "2.5", "295.887", example_fft, example_sr, "295.8870", File::whole, File::whole,
       true, false, false, false},
      {"failed_write", "", "293.387", example_fft, example_sr, "/", File::whole, File::whole, true,
       false, false, true},
      {"failed_dry_run", "", "293.387", example_fft, example_sr, "/", File::whole, File::whole,
       false, false, false, true},
      {"inf", "1e39", "inf", example_fft, example_sr, std::nullopt, File::whole, File::whole, true,
       true, false, false},
      {"minus_inf", "-1e39", "-inf", example_fft, example_sr, std::nullopt, File::whole,
       File::whole, true, true, false, false},
      {"minus_nan", "nan", "-nan", example_fft, example_sr, std::nullopt, File::whole, File::whole,
       true, true, false, false},
      {"large_but_finite", "1e38", "1e+38", example_fft, example_sr, std::nullopt, File::whole,
       File::whole, true, false, false, false},
  };
  const fs::path base = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run_facts";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = base / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    // No value makes nothing, "/" makes a directory, and any other text, also an empty one,
    // becomes the bytes of a file.
    const auto make = [&](const char* name, const std::optional<std::string>& bytes) {
      if (!bytes) return;
      if (*bytes == "/") {
        fs::create_directory(dir / name);
      } else {
        testing::write_file(dir / name, *bytes);
      }
    };
    make("fft.txt", c.fft);
    make("sr.txt", c.sr);
    make("startoffset.txt", c.output);
    DirectoryRunOptions options;
    options.write_output = c.write;
    // Set for each row, so that the old file's bytes decide about `unchanged`; rows without an
    // equal old file must still report false.
    options.keep_unchanged = true;
    const DirectoryRun run = run_in_directory(dir.string(), c.offset, options);
    // This is about the directory as a whole, so it stays empty even in the row where "sr.txt"
    // itself cannot be read.
    EXPECT_FALSE(run.unreadable);
    EXPECT_EQ(file_fact(run.fft), c.fft_found);
    EXPECT_EQ(file_fact(run.sr), c.sr_found);
    EXPECT_EQ(run.start_offset, c.start_offset);
    EXPECT_EQ(run.start_offset_not_finite, c.not_finite);
    EXPECT_FALSE(run.leftover_removed);
    EXPECT_EQ(run.unchanged, c.unchanged);
    EXPECT_EQ(run.write_failure.has_value(), c.write_failed);
    // A failure must carry a text; a run without one passes, since the text is looked at only when
    // there is a failure.
    EXPECT_FALSE(run.write_failure && run.write_failure->empty()) << "the system's reason";
    // Only an unreadable file has to give the system's reason; a missing one needs none.
    for (const ParameterFileReport* file : {&run.fft, &run.sr}) {
      EXPECT_FALSE(file_fact(*file) == File::unreadable && file->error.empty()) << file->name;
    }
  }
  // A directory that cannot be read: that alone, and no numbers.
  const DirectoryRun gone = run_in_directory((base / "no such directory").string(), "", {});
  // Stops the test here if there is no value, because the next line dereferences it.
  ASSERT_TRUE(gone.unreadable);
  EXPECT_FALSE(gone.unreadable->empty());
  EXPECT_TRUE(gone.span.empty() && gone.clock.empty() && gone.mark.empty() &&
              gone.start_offset.empty());
  EXPECT_FALSE(gone.start_offset_not_finite || gone.unchanged || gone.write_failure);
}

// The text of a float32 of these bits, as "startoffset.txt" holds it.
std::string text_of_bits(std::uint32_t bits) {
  // The formatted number can start with blanks, which the file does not hold, so they are cut. For
  // example, the bits 0x4393F188 are 9695624 / 32768, about 295.887, and give "295.887".
  return trim_leading_blanks(float32_to_text(std::bit_cast<float>(bits)));
}

// The four numbers of the console line, each the text of its value bit for
// bit.
TEST(DirectoryRun, NumbersOfTheConsoleLine) {
  const DirectoryCase& example = directory_cases[0];
  prepare(example);
  const DirectoryRun run = run_case(example);
  EXPECT_EQ(run.span, text_of_bits(0x41149B93U));
  EXPECT_EQ(run.clock, "143512");
  EXPECT_EQ(run.mark, text_of_bits(0x4503B5B2U));
  EXPECT_EQ(run.start_offset, text_of_bits(0x4393F188U));
}

TEST(DirectoryRun, ParameterFileThatCannotBeRead) {
  const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run" / "sr_directory";
  fs::remove_all(dir);
  // Makes the case directory too, with "sr.txt" in it as a directory, so the name exists but
  // yields no items.
  fs::create_directories(dir / "sr.txt");
  testing::write_file(dir / "fft.txt", example_fft);
  const DirectoryRun run = run_in_directory(dir.string(), "", {});
  // A warning and not an error: the run still ends with a result, here nan, and writes it.
  EXPECT_EQ(status_of(run), DirectoryStatus::warning);
  const std::string detail = detail_of(run);
  // Only the start is fixed, since the system's reason and possibly further notes come after it.
  EXPECT_TRUE(detail.starts_with("sr.txt unreadable: ")) << detail;
  EXPECT_GT(detail.size(), std::string("sr.txt unreadable: ").size());
  EXPECT_EQ(run.start_offset, "nan");
}

// "" and "." name the current directory; a relative path is taken from it.
TEST(DirectoryRun, CurrentAndRelativeDirectory) {
  const DirectoryCase& example = directory_cases[0];
  prepare(example);
  // The current directory belongs to the whole process, so it is put back before the checks, and
  // no other thread may depend on relative paths meanwhile.
  const fs::path saved = fs::current_path();
  fs::current_path(case_directory(example).parent_path());
  const DirectoryRun relative = run_in_directory(example.name, "2.5", {});
  // The path is used after the current directory has already changed, so the test's work directory
  // has to be an absolute path.
  fs::current_path(case_directory(example));
  const DirectoryRun here = run_in_directory("", "2.5", {});
  const DirectoryRun dot = run_in_directory(".", "2.5", {});
  fs::current_path(saved);
  for (const DirectoryRun& run : {relative, here, dot}) {
    EXPECT_EQ(status_of(run), DirectoryStatus::ok) << detail_of(run);
    EXPECT_EQ(run.start_offset, "295.887");
  }
}

// Compares the numbers, status and whole detail, but not `unchanged` or `leftover_removed`, which
// depend on what lay in the directory before. The detail includes the system's reason, which
// therefore must not vary with the copy's path.
bool same(const DirectoryRun& a, const DirectoryRun& b) {
  return a.span == b.span && a.clock == b.clock && a.mark == b.mark &&
         a.start_offset == b.start_offset && status_of(a) == status_of(b) &&
         detail_of(a) == detail_of(b);
}

// Every case on each of 8 threads at once, many times over, each thread in
// copies of the case directories of its own: each run gives what the case
// gives on one thread alone, and leaves the same file.
TEST(DirectoryRun, SameResultsFromEightThreadsAtOnce) {
  // With the 12 rows of the table this makes 8 * 25 * 12 = 2400 runs on the threads.
  constexpr int thread_count = 8;
  constexpr int rounds = 25;
  // Holds one result per row, in the table's order, so index i fits both. It is complete before
  // the first thread starts and is only read after that.
  std::vector<DirectoryRun> alone;
  for (const DirectoryCase& c : directory_cases) {
    prepare(c);
    alone.push_back(run_case(c));
    // Prepared once, not per round: from the second round on, a writing case replaces its own
    // earlier output and must still give the same result.
    for (int copy = 1; copy <= thread_count; ++copy) prepare(c, copy);
  }
  // Each thread counts in its own element, so no lock is needed; element 0 stays unused because
  // copies start at 1. The threads only count, and the checks are made on the main thread.
  std::vector<int> mismatches(thread_count + 1, 0);
  std::vector<std::thread> threads;
  for (int copy = 1; copy <= thread_count; ++copy) {
    // The copy number is captured by value because the loop changes it while threads run; the rest
    // is captured by reference and outlives them, as they are joined below.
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
  // The counts and the files may be read only after every thread has ended.
  for (std::thread& thread : threads) thread.join();
  for (int copy = 1; copy <= thread_count; ++copy) {
    EXPECT_EQ(mismatches[static_cast<std::size_t>(copy)], 0) << "thread " << copy;
    for (std::size_t i = 0; i < std::size(directory_cases); ++i) {
      // The run passed here is the one made alone, already checked equal to the thread's runs by
      // the count above; what this adds is the check of the file left in the thread's own
      // directory.
      expect_case(directory_cases[i], alone[i], copy);
    }
  }
}

}  // namespace
}  // namespace startoffset
