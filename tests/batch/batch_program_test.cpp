// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The program with a run of our own: the order of the rows whatever the
// jobs, the walk under --recursive, exit statuses, interrupts, the progress
// line and the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/batch_program.h"
#include "batch/shard_key.h"
#include "batch_fakes.h"
#include "fake_tree.h"
#include "platform/interrupt.h"
#include "support/batch_platform.h"
#include "support/memory_file_system.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::Captured;
using testing::capturing_services;
using testing::FakeTree;
using testing::lines_of;
using testing::run_program;
namespace fs = std::filesystem;

// A run that computes nothing: its numbers tell the directory's name
// length and the offset's, a name starting "warn" gives a warning and one
// starting "err" an error. Every call is noted, and some take a little
// while, so that runs on several threads end out of order.
class FakeRun {
 public:
  RunFunction function() {
    return [this](std::string_view directory, std::string_view offset,
                  const DirectoryRunOptions& options) {
      {
        const std::lock_guard lock(mutex_);
        calls_.emplace_back(directory);
        writes_ = writes_ || options.write_output;
        held_ = held_ || (options.durability == Durability::held && options.held != nullptr);
      }
      if (directory.size() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      DirectoryRun run;
      run.span = std::to_string(directory.size());
      run.clock = std::to_string(offset.size());
      run.mark = "0.5";
      run.start_offset = "-1.25";
      const std::string_view name = directory.substr(directory.find_last_of('/') + 1);
      if (name.starts_with("warn")) {
        run.fft.opened = false;
        run.fft.missing = true;
      } else if (name.starts_with("err")) {
        run.write_failure = "Is a directory";
      }
      return run;
    };
  }

  std::vector<std::string> calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  bool wrote() const { return writes_; }
  // Whether a run was asked to hold its new file back for its block's sync.
  bool held() const { return held_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  bool writes_ = false;
  bool held_ = false;
};

std::vector<std::string> numbered_directories(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i)
    names.push_back("d" + std::string(i % 7, 'x') + std::to_string(i));
  return names;
}

// A hash as the markers write it: 16 lowercase hex digits.
std::string hex_of(std::uint64_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
  return text;
}

// The summary: the last line of standard error.
std::string summary_of(const Captured& captured) {
  const std::vector<std::string> lines = lines_of(captured.err);
  return lines.empty() ? "" : lines.back();
}

// The program's services over a fake run: directories given by name are
// opened by nobody (the fake run needs none).
BatchServices fake_run_services(Captured& captured, FakeRun& fake) {
  BatchServices services = capturing_services(captured);
  services.run = fake.function();
  services.access.open = [](const std::string&) { return DirectoryOpening{}; };
  return services;
}

TEST(BatchProgram, RowsComeInArgumentOrderWithTheSameBytesForEveryJobCount) {
  std::vector<std::string> arguments = numbered_directories(300);
  arguments.insert(arguments.begin() + 10, "warn_a");
  arguments.insert(arguments.begin() + 20, "err_b");
  std::string first;
  for (const char* jobs : {"1", "2", "8", "64"}) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    std::vector<std::string> command = {"--jobs", jobs, "--offset", " 2.5 "};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(run_program(command, services), 1) << jobs;
    if (first.empty()) first = captured.out;
    EXPECT_EQ(captured.out, first) << "--jobs " << jobs;
    EXPECT_EQ(fake.calls().size(), arguments.size());
    EXPECT_TRUE(summary_of(captured).starts_with(
        "startoffset-batch: 302 directories, 1 warning, 1 error, "))
        << summary_of(captured);
  }
  const std::vector<std::string> rows = lines_of(first);
  ASSERT_EQ(rows.size(), 303U);
  EXPECT_EQ(rows[0], "directory,span,clock,mark,start_offset,status,detail");
  // The offset reaches the run trimmed, as the tool's joined command line.
  EXPECT_EQ(rows[1], "d0,2,3,0.5,-1.25,ok,");
  EXPECT_EQ(rows[11], "warn_a,6,3,0.5,-1.25,warning,fft.txt missing");
  EXPECT_EQ(rows[21], "err_b,5,3,0.5,-1.25,error,cannot write startoffset.txt: Is a directory");
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(rows[i + 1].substr(0, rows[i + 1].find(',')), arguments[i]);
  }
}

TEST(BatchProgram, ExitStatusAndDryRun) {
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"a", "warn_b"}, 0},
      {{"a", "err_b"}, 1},
      {{"--dry-run", "a"}, 0},
      {{"--no-sync", "a"}, 0},
  };
  for (const auto& row : cases) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    EXPECT_EQ(run_program(row.arguments, services), row.status) << row.arguments[0];
    EXPECT_EQ(fake.wrote(), row.arguments[0] != "--dry-run");
    EXPECT_EQ(fake.held(), !row.arguments[0].starts_with("--"));
  }
}

TEST(BatchProgram, AMissingDirectoryIsAnErrorRowWithoutARun) {
  FakeRun fake;
  Captured captured;
  BatchServices services = capturing_services(captured);
  services.run = fake.function();
  const std::string there = testing::scratch_path("there");
  fs::create_directory(there);
  const std::string file = testing::scratch_path("file");
  testing::write_file(file, "x");
  const std::string missing = testing::scratch_path("missing");
  EXPECT_EQ(run_program({"--format", "jsonl", there, missing, file}, services), 1);
  EXPECT_EQ(fake.calls(), std::vector<std::string>{there});
  const std::vector<std::string> rows = lines_of(captured.out);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_NE(rows[0].find("\"status\":\"ok\""), std::string::npos) << rows[0];
  for (const std::string& row : {rows[1], rows[2]}) {
    EXPECT_NE(row.find("\"span\":null"), std::string::npos) << row;
    EXPECT_NE(row.find("\"status\":\"error\",\"detail\":\"cannot read directory: "),
              std::string::npos)
        << row;
  }
}

TEST(BatchProgram, UsageErrorsHelpAndVersion) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--nope", "dir"}, {"--jobs", "0", "dir"}}) {
    FakeRun fake;
    Captured captured;
    BatchServices services = capturing_services(captured);
    services.run = fake.function();
    EXPECT_EQ(run_program(arguments, services), 2);
    EXPECT_TRUE(captured.out.empty());
    const std::vector<std::string> lines = lines_of(captured.err);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_TRUE(lines[0].starts_with("startoffset-batch: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Usage: startoffset-batch [-r]")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("       startoffset-batch --merge OUTDIR")) << lines[2];
    EXPECT_TRUE(fake.calls().empty());
  }
  Captured help;
  EXPECT_EQ(run_program({"dir", "--help"}, capturing_services(help)), 0);
  EXPECT_TRUE(help.out.starts_with("Usage: startoffset-batch [-r] [-o TEXT]"));
  for (const char* named :
       {"fft.txt", "sr.txt", "startoffset.txt", "--dry-run", "jsonl", "130", "143", "--shard K/N",
        "--from FILE", "--null", "--quiet", "--output FILE", "--output-stem STEM", "STEM.done",
        "--run-id ID", "--merge OUTDIR", "FNV-1a", "man startoffset-batch"}) {
    EXPECT_NE(help.out.find(named), std::string::npos) << named;
  }
  EXPECT_TRUE(help.err.empty());
  Captured version;
  EXPECT_EQ(run_program({"--version"}, capturing_services(version)), 0);
  EXPECT_EQ(version.out, "startoffset-batch 9.8.7\n");
}

// The caller's own values quoted in an error line reach a terminal
// without the bytes that would retitle, clear or reorder it; a file or a
// pipe gets them as they are.
TEST(BatchProgram, ErrorLinesOnATerminalQuoteTheCallersValuesSafely) {
  // ESC ] 0 ; t BEL, ESC [ 2 J, RLM, the line separator, the byte-order mark.
  const std::string hostile = "\x1b]0;t\x07\x1b[2J\xe2\x80\x8f\xe2\x80\xa8\xef\xbb\xbf";
  const std::string shown = "?]0;t??[2J???";
  const struct {
    std::vector<std::string> arguments;
    const char* quoting;  // the start of the line that quotes the value
  } cases[] = {
      {{"--jobs", hostile, "d"}, "startoffset-batch: --jobs takes a number"},
      {{"--shard", hostile, "d"}, "startoffset-batch: --shard takes K/N"},
      {{"--output", "no/such/" + hostile + ".csv", "d"},
       "startoffset-batch: cannot write no/such/"},
      {{"--from", "no/such/" + hostile}, "startoffset-batch: cannot open no/such/"},
  };
  for (const auto& row : cases) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(row.quoting) + (terminal ? ", terminal" : ", pipe"));
      Captured captured;
      FakeRun fake;
      BatchServices services = fake_run_services(captured, fake);
      services.error_is_terminal = terminal;
      testing::MemoryFileSystem files;
      files.fail_create = true;
      services.output_files = &files;
      EXPECT_NE(run_program(row.arguments, services), 0);
      const std::vector<std::string> lines = lines_of(captured.err);
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(lines[0].starts_with(row.quoting)) << lines[0];
      EXPECT_NE(lines[0].find(terminal ? shown : hostile), std::string::npos) << lines[0];
      if (terminal) {
        EXPECT_EQ(captured.err.find('\x1b'), std::string::npos);
      }
      EXPECT_TRUE(fake.calls().empty());
    }
  }
}

TEST(BatchProgram, TheWalkFindsParameterFilesInByteOrderAndFollowsNoLink) {
  const fs::path root = testing::scratch_path("root");
  fs::remove_all(root);  // left by an earlier run of the test binary
  for (const char* directory : {"a", "a-b", "a/x", "a/x/deep", "B", "c", "c/none", "e"}) {
    fs::create_directories(root / directory);
  }
  // The directories that hold a parameter file, by any case of its name;
  // names that differ from one in a single byte, the first included, are
  // no parameter files.
  for (const char* file :
       {"fft.txt", "a/SR.TXT", "a-b/Fft.Txt", "a/x/deep/sr.txt", "B/fft.txt", "c/none/fft.txt.bak",
        "c/none/xr.txt", "c/none/aft.txt", "c/none/fft.txu", "e/fft.txt"}) {
    testing::write_file(root / file, "1");
  }
  // A directory named like a parameter file is walked, not counted.
  fs::create_directories(root / "c/sr.txt/inner");
  testing::write_file(root / "c/sr.txt/inner/sr.txt", "1");
  // Links that would make a loop, where the platform has them.
  testing::make_directory_link("..", root / "a/x/up");
  testing::make_directory_link(".", root / "e/self");

  const std::string root_text = root.string() + "/";
  // Byte order of the whole path: "a-b" before "a/x" ('-' is 0x2D, '/' 0x2F).
  const std::vector<std::string> expected = {"directory",
                                             root_text,
                                             root_text + "B",
                                             root_text + "a",
                                             root_text + "a-b",
                                             root_text + "a/x/deep",
                                             root_text + "c/sr.txt/inner",
                                             root_text + "e"};
  // The walk on one thread; listed ahead and run on threads with open
  // files of their own (each directory opened again below the root); and
  // on threads that share the walk's handles.
  for (const bool own_tables : {true, false}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(jobs) + " jobs" + (own_tables ? "" : ", one table of files"));
      FakeRun fake;
      Captured captured;
      BatchServices services = capturing_services(captured);
      services.run = fake.function();
      if (!own_tables) services.own_file_table = nullptr;
      EXPECT_EQ(run_program({"--recursive", "--jobs", jobs, root_text}, services), 0);
      std::vector<std::string> directories;
      for (const std::string& row : lines_of(captured.out)) {
        directories.push_back(row.substr(0, row.find(',')));
      }
      EXPECT_EQ(directories, expected);
    }
  }
}

TEST(BatchProgram, ADirectoryThatCannotBeReadIsAnErrorRowAndTheWalkGoesOn) {
  FakeRun fake;
  Captured captured;
  BatchServices services = capturing_services(captured);
  services.run = fake.function();
  const FakeTree tree([](const std::string& path) {
    DirectoryListing listing;
    if (path == "r") {
      listing.entries = {{"sr.txt", false}, {"locked", true}, {"z", true}};
    } else if (path == "r/z") {
      listing.entries = {{"FFT.txt", false}};
    } else if (path == "r/locked") {
      listing.problem = "Permission denied";
    } else {
      listing.problem = "No such file or directory";
    }
    return listing;
  });
  services.access.calls = &tree.calls();
  EXPECT_EQ(run_program({"--recursive", "r", "gone"}, services), 1);
  EXPECT_EQ(captured.out,
            "directory,span,clock,mark,start_offset,status,detail\n"
            "r,1,0,0.5,-1.25,ok,\n"
            "r/locked,,,,,error,cannot read directory: Permission denied\n"
            "r/z,3,0,0.5,-1.25,ok,\n"
            "gone,,,,,error,cannot read directory: No such file or directory\n");
  std::vector<std::string> calls = fake.calls();  // in any order: they run at once
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"r", "r/z"}));
}

// An interrupt that comes while the run is in the middle: the directories
// already started finish, each has its row, the rows are in order, nothing
// is started after the interrupt, and the status tells the signal. With one
// job the rows are the first ones; with more, a thread's block may stop
// short, so that a directory before the last row may have none.
TEST(BatchProgram, AnInterruptFinishesWhatIsInFlightAndPrintsItsRows) {
  for (const char* jobs : {"1", "6"}) {
    FakeRun fake;
    Captured captured;
    BatchServices services = capturing_services(captured);
    std::atomic<int> signal{0};
    std::atomic<int> calls{0};
    std::atomic<int> after_signal{0};
    const RunFunction inner = fake.function();
    services.run = [&](std::string_view directory, std::string_view offset,
                       const DirectoryRunOptions& options) {
      if (signal != 0) ++after_signal;
      if (++calls == 40) signal = 15;
      return inner(directory, offset, options);
    };
    services.interrupt_signal = [&] { return signal.load(); };
    services.access.open = [](const std::string&) { return DirectoryOpening{}; };
    std::vector<std::string> command = {"--jobs", jobs};
    const std::vector<std::string> directories = numbered_directories(2000);
    command.insert(command.end(), directories.begin(), directories.end());
    EXPECT_EQ(run_program(command, services), 128 + 15);

    const std::vector<std::string> rows = lines_of(captured.out);
    std::vector<std::string> run = fake.calls();
    ASSERT_GE(rows.size(), 41U);
    EXPECT_LT(rows.size(), 1000U);
    // Only the runs already started when the flag was set (one a thread).
    EXPECT_LE(after_signal, std::stoi(jobs) - 1);
    if (std::string(jobs) == "1") {
      EXPECT_EQ(rows.size(), 41U);
    }
    // Each run has its row, in the order of the directories.
    std::vector<std::string> named;
    for (std::size_t i = 1; i < rows.size(); ++i)
      named.push_back(rows[i].substr(0, rows[i].find(',')));
    std::vector<std::string> in_order;
    for (const std::string& directory : directories) {
      if (std::find(run.begin(), run.end(), directory) != run.end()) in_order.push_back(directory);
    }
    EXPECT_EQ(named, in_order);
    EXPECT_EQ(named.size(), run.size());
    EXPECT_TRUE(summary_of(captured).starts_with("startoffset-batch: interrupted after " +
                                                 std::to_string(run.size()) + " directories"))
        << summary_of(captured);
  }
}

// A real SIGINT in the middle of real runs: the run in flight finishes and
// no later one starts; every directory with a row holds its whole value,
// and no other directory has a file.
TEST(BatchProgram, ARealInterruptSignalLeavesNoFileTornOrWithoutItsRow) {
  const fs::path root = testing::scratch_path("interrupted");
  fs::remove_all(root);
  std::vector<std::string> command = {"--jobs", "1"};
  for (int i = 0; i < 100; ++i) {
    const fs::path directory = root / ("d" + std::to_string(100 + i));
    fs::create_directories(directory);
    testing::write_file(directory / "fft.txt", "7 " + std::to_string(143512 + i));
    testing::write_file(directory / "sr.txt", "44100 4096 100");
    command.push_back(directory.generic_string());
  }
  watch_interrupts();
  Captured captured;
  BatchServices services = capturing_services(captured);
  std::atomic<int> calls{0};
  bool raised = true;
  services.run = [&](std::string_view directory, std::string_view offset,
                     const DirectoryRunOptions& options) {
    if (++calls == 5) raised = testing::raise_interrupt();
    return run_in_directory(directory, offset, options);
  };
  services.interrupt_signal = interrupt_signal;
  const int status = run_program(command, services);
  // The interrupt seen is forgotten: later tests read lists as the program does.
  watch_interrupts();
  if (!raised) GTEST_SKIP() << "no interrupt signal to raise here";
  EXPECT_EQ(status, 130);
  const std::vector<std::string> rows = lines_of(captured.out);
  ASSERT_EQ(rows.size(), 6U);
  for (std::size_t i = 2; i < command.size(); ++i) {
    const fs::path output = fs::path(command[i]) / "startoffset.txt";
    if (i - 1 < rows.size()) {
      const std::string& row = rows[i - 1];
      EXPECT_TRUE(row.starts_with(command[i] + ",")) << row;
      const std::size_t value_end = row.rfind(",ok,");
      const std::string value = row.substr(row.rfind(',', value_end - 1) + 1);
      EXPECT_EQ(testing::read_file(output), value.substr(0, value.find(','))) << row;
    } else {
      EXPECT_FALSE(fs::exists(output)) << output;
    }
  }
  EXPECT_TRUE(summary_of(captured).starts_with(
      "startoffset-batch: interrupted after 5 directories, 0 warnings, 0 errors, "));
}

// Names are bytes: CSV keeps them as they are (quoted where they hold a
// comma, a quote or a line end), JSON Lines makes each byte that is not
// UTF-8 a U+FFFD.
TEST(BatchProgram, NamesOfAnyBytesInBothFormats) {
  if (!testing::byte_names_supported()) GTEST_SKIP() << "names here are not bytes";
  const fs::path root = testing::scratch_path("names");
  fs::remove_all(root);
  const std::string names[] = {"caf\xc3\xa9", "comma, \"quoted\"\nline", "latin1 \xe9t\xe9"};
  for (const std::string& name : names) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "sr.txt", "1 2 3");
  }
  FakeRun fake;
  Captured csv;
  BatchServices services = capturing_services(csv);
  services.run = fake.function();
  const std::string base = root.generic_string() + "/";
  EXPECT_EQ(run_program({"--recursive", root.generic_string()}, services), 0);
  const auto length = [&](const std::string& name) {
    return std::to_string(base.size() + name.size());
  };
  EXPECT_EQ(csv.out, "directory,span,clock,mark,start_offset,status,detail\n" + base + names[0] +
                         "," + length(names[0]) + ",0,0.5,-1.25,ok,\n\"" + base +
                         "comma, \"\"quoted\"\"\nline\"," + length(names[1]) +
                         ",0,0.5,-1.25,ok,\n" + base + names[2] + "," + length(names[2]) +
                         ",0,0.5,-1.25,ok,\n");
  Captured jsonl;
  BatchServices json_services = capturing_services(jsonl);
  json_services.run = fake.function();
  EXPECT_EQ(run_program({"--recursive", "--format", "jsonl", root.generic_string()}, json_services),
            0);
  const std::vector<std::string> lines = lines_of(jsonl.out);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[0].starts_with("{\"directory\":\"" + base + "caf\xc3\xa9\",")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("{\"directory\":\"" + base + "comma, \\\"quoted\\\"\\nline\","))
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("{\"directory\":\"" + base + "latin1 \\ufffdt\\ufffd\","))
      << lines[2];
}

// The fake's runs, each taking 100 ms of a clock of our own, which the
// program reads as its time.
void run_on_a_clock_of_our_own(BatchServices& services, FakeRun& fake,
                               std::chrono::steady_clock::time_point& clock) {
  services.run = [&clock, inner = fake.function()](std::string_view directory,
                                                   std::string_view offset,
                                                   const DirectoryRunOptions& options) {
    clock += std::chrono::milliseconds(100);
    return inner(directory, offset, options);
  };
  services.now = [&clock] { return clock; };
}

TEST(BatchProgram, ProgressOnATerminalIsShownAfterASecondAndClearedAtTheEnd) {
  const struct {
    bool terminal;
    bool quiet;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto [terminal, quiet] : cases) {
    FakeRun fake;
    Captured captured;
    BatchServices services = capturing_services(captured);
    std::chrono::steady_clock::time_point clock{};
    run_on_a_clock_of_our_own(services, fake, clock);
    services.error_is_terminal = terminal;
    services.error_width = 40;
    services.access.open = [](const std::string&) { return DirectoryOpening{}; };
    // Without syncs, each row is final as its run ends (a durable run
    // counts a block's rows at once).
    std::vector<std::string> command = {"--jobs", "1", "--no-sync", "err_a"};
    if (quiet) command.emplace_back("-q");
    const std::vector<std::string> directories = numbered_directories(99);
    command.insert(command.end(), directories.begin(), directories.end());
    EXPECT_EQ(run_program(command, services), 1);

    if (quiet) {
      EXPECT_EQ(captured.err, "");
      continue;
    }
    const std::string summary =
        "startoffset-batch: 100 directories, 0 warnings, 1 error, 10.00 s\n";
    if (!terminal) {
      EXPECT_EQ(captured.err, summary);
      continue;
    }
    // The line first at 1 s (after 10 directories, not after 9), then every
    // 200 ms, cut to 39 columns, then blanked before the summary.
    const std::string first = "\rstartoffset-batch: 10/100 directories, ";
    ASSERT_TRUE(captured.err.starts_with(first)) << captured.err;
    EXPECT_NE(captured.err.find("\rstartoffset-batch: 12/100 directories, "), std::string::npos);
    EXPECT_NE(captured.err.find("\rstartoffset-batch: 98/100 directories, "), std::string::npos);
    const std::string cleared = "\r" + std::string(39, ' ') + "\r" + summary;
    EXPECT_TRUE(captured.err.ends_with(cleared)) << captured.err;
    // Every drawing of the line fits into the width, without a line end.
    const std::string drawn = captured.err.substr(0, captured.err.size() - summary.size());
    for (std::size_t at = 0; at < drawn.size();) {
      const std::size_t next = std::min(drawn.find('\r', at + 1), drawn.size());
      EXPECT_LE(next - at - 1, 39U);
      at = next;
    }
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
  }
}

// A tree of the fake file system: "t" and "u" are roots; every directory
// but "t/b" holds a parameter file, "t/locked" cannot be read.
DirectoryListing fake_tree(const std::string& path) {
  DirectoryListing listing;
  if (path == "t") {
    listing.entries = {{"fft.txt", false}, {"b", true}, {"a", true}, {"locked", true}};
  } else if (path == "t/a" || path == "t/b/c" || path == "u/x") {
    listing.entries = {{"sr.txt", false}};
  } else if (path == "u") {
    listing.entries = {{"sr.txt", false}, {"x", true}};
  } else if (path == "t/b") {
    listing.entries = {{"c", true}, {"d", true}};
  } else if (path == "t/b/d") {
    listing.entries = {{"FFT.TXT", false}};
  } else {
    listing.problem = "Permission denied";
  }
  return listing;
}

// The shards of a run: each row once over all shards, each shard's rows in
// the order of the whole run.
TEST(BatchProgram, ShardsSplitTheRowsWithoutOverlapInTheirOrder) {
  const std::vector<std::vector<std::string>> runs = {
      {"--recursive", "t", "u"},
      {"p0", "p1", "p2", "p3", "p4", "p5", "p6"},
      {"--recursive", "--jobs", "1", "t", "u"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    const auto rows_of = [&](std::vector<std::string> command) {
      FakeRun fake;
      Captured captured;
      BatchServices services = fake_run_services(captured, fake);
      const FakeTree tree(fake_tree);
      services.access.calls = &tree.calls();
      command.insert(command.end(), arguments.begin(), arguments.end());
      run_program(command, services);
      std::vector<std::string> rows = lines_of(captured.out);
      rows.erase(rows.begin());  // the header
      return rows;
    };
    const std::vector<std::string> all = rows_of({});
    ASSERT_EQ(all.size(), 7U) << arguments[1];
    for (const std::size_t count : {1U, 3U, 10U}) {
      std::vector<std::size_t> shard_of_row(all.size(), count);
      for (std::size_t index = 0; index < count; ++index) {
        std::size_t at = 0;
        for (const std::string& row :
             rows_of({"--shard", std::to_string(index) + "/" + std::to_string(count)})) {
          while (at < all.size() && all[at] != row) ++at;
          ASSERT_LT(at, all.size()) << row << " out of order, shard " << index << "/" << count;
          EXPECT_EQ(shard_of_row[at], count) << row << " in two shards";
          shard_of_row[at] = index;
        }
      }
      EXPECT_EQ(std::count(shard_of_row.begin(), shard_of_row.end(), count), 0)
          << arguments[1] << ": a row of no shard of " << count;
    }
  }
}

// A fake tree whose directories change between the runs of the shards:
// every directory in it holds a parameter file. Listed by path below any
// the root "r" and "elsewhere/r" alike (two roots that show one tree).
struct ChangingTree {
  std::set<std::string> directories;  // below the root, joined by '/'

  DirectoryListing list(const std::string& path) const {
    DirectoryListing listing;
    listing.entries = {{"fft.txt", false}};
    const std::size_t root_end = path.starts_with("elsewhere/") ? 11 : 1;
    const std::string below = path.size() > root_end ? path.substr(root_end + 1) + "/" : "";
    for (const std::string& directory : directories) {
      if (directory.starts_with(below) && directory.find('/', below.size()) == std::string::npos &&
          directory.size() > below.size()) {
        listing.entries.push_back({directory.substr(below.size()), true});
      }
    }
    return listing;
  }

  // The rows of a shard of a walk from `root`, each directory's path below
  // the root.
  std::vector<std::string> shard_below_root(const std::string& shard, const std::string& root,
                                            const std::string& jobs) const {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    const FakeTree tree([this](const std::string& path) { return list(path); });
    services.access.calls = &tree.calls();
    EXPECT_EQ(run_program({"-qr", "--jobs", jobs, "--shard", shard, root}, services), 0);
    std::vector<std::string> below;
    std::vector<std::string> rows = lines_of(captured.out);
    rows.erase(rows.begin());
    for (const std::string& row : rows) {
      const std::string directory = row.substr(0, row.find(','));
      below.push_back(directory == root ? "." : directory.substr(root.size() + 1));
    }
    return below;
  }
};

// Shards chosen by name: directories made and removed between the runs of
// the shards (recordings arriving before a second user's in byte order)
// move no other directory, so that every directory that stood throughout
// is run by exactly one shard, whatever N; and the key is the path below
// the root, not the root's own path.
TEST(BatchProgram, ShardsByNameRunEveryDirectoryThatStaysExactlyOnce) {
  std::set<std::string> lasting;
  for (int i = 0; i < 10; ++i) {
    lasting.insert("alice/rec-" + std::to_string(i));
    lasting.insert("bob/rec-" + std::to_string(i));
  }
  lasting.insert("alice");
  lasting.insert("bob");
  lasting.insert("bob/rec-3/take-1");
  for (const std::uint64_t count : {1U, 2U, 3U, 8U}) {
    SCOPED_TRACE("N = " + std::to_string(count));
    ChangingTree tree{lasting};
    tree.directories.insert("alice/gone-0");
    std::map<std::string, int> runs;  // by path below the root
    for (std::uint64_t index = 0; index < count; ++index) {
      // Between the walks: a directory made early in byte order, one made
      // earlier removed.
      tree.directories.insert("alice/new-" + std::to_string(index));
      tree.directories.insert("a-" + std::to_string(index));
      tree.directories.erase("alice/gone-" + std::to_string(index));
      tree.directories.insert("alice/gone-" + std::to_string(index + 1));
      const std::string shard = std::to_string(index) + "/" + std::to_string(count);
      // Every other shard on threads.
      const std::string jobs = index % 2 == 0 ? "1" : "3";
      const std::vector<std::string> below_root = tree.shard_below_root(shard, "r", jobs);
      EXPECT_EQ(below_root, tree.shard_below_root(shard, "elsewhere/r", jobs)) << shard;
      for (const std::string& directory : below_root) ++runs[directory];
    }
    EXPECT_EQ(runs["."], 1);
    for (const std::string& directory : lasting) {
      EXPECT_EQ(runs[directory], 1) << directory;
    }
    for (const auto& [directory, times] : runs) {
      EXPECT_LE(times, 1) << directory;
    }
  }
}

// A list of our own in place of a file or standard input, read a few bytes
// at a time; -1 after its bytes when `fails`.
class ListOfBytes final : public ListInput {
 public:
  ListOfBytes(std::string bytes, bool fails) : bytes_(std::move(bytes)), fails_(fails) {}
  std::ptrdiff_t read(char* buffer, std::size_t count) override {
    if (at_ == bytes_.size()) return fails_ ? -1 : 0;
    const std::size_t taken = std::min({count, bytes_.size() - at_, std::size_t{3}});
    bytes_.copy(buffer, taken, at_);
    at_ += taken;
    return static_cast<std::ptrdiff_t>(taken);
  }
  std::string error() override { return "Input/output error"; }

 private:
  std::string bytes_;
  bool fails_;
  std::size_t at_ = 0;
};

TEST(BatchProgram, DirectoriesFromAListAfterTheArguments) {
  const struct {
    std::vector<std::string> arguments;
    std::string list;
    std::vector<std::string> directories;  // in the order of the rows
    int status;
    bool fails;
  } cases[] = {
      {{"--from", "list", "a"}, "b\nc d\r\n\n\ne", {"a", "b", "c d", "e"}, 0, false},
      {{"--from=-", "-0"}, std::string("x\ny\0\0z\0", 7), {"x\ny", "z"}, 0, false},
      // A byte-order mark at the very start of a list of lines (Windows
      // editors write one) is no part of its first name; elsewhere, and in
      // a list of NUL-ended names, it is part of the name.
      {{"--from", "list"},
       "\xEF\xBB\xBF"
       "b\r\nc\r\n\xEF\xBB\xBF"
       "d\r\n",
       {"b", "c",
        "\xEF\xBB\xBF"
        "d"},
       0,
       false},
      {{"--from=-", "-0"},
       std::string("\xEF\xBB\xBF"
                   "b\0",
                   5),
       {"\xEF\xBB\xBF"
        "b"},
       0,
       false},
      {{"-rq", "--from", "-"},
       "t\nu\n",
       {"t", "t/a", "t/b/c", "t/b/d", "t/locked", "u", "u/x"},
       1,
       false},
      {{"--from", "-", "--shard", "1/2"}, "p0\np1\np2\np3\n", {"p0", "p2"}, 0, false},
      // A list that cannot be read to its end: the rows before, status 1.
      {{"--from", "list"}, "b\nc\n", {"b", "c"}, 1, true},
  };
  for (const auto& row : cases) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    const FakeTree tree(fake_tree);
    services.access.calls = &tree.calls();
    std::string opened;
    services.open_list = [&](const std::string& name, std::string&) -> std::unique_ptr<ListInput> {
      opened = name;
      return std::make_unique<ListOfBytes>(row.list, row.fails);
    };
    EXPECT_EQ(run_program(row.arguments, services), row.status) << row.list;
    EXPECT_EQ(opened, row.arguments[0] == "--from" ? row.arguments[1] : "-");
    std::vector<std::string> directories;
    for (const std::string& line : lines_of(captured.out)) {
      directories.push_back(line.substr(0, line.find(',')));
    }
    directories.erase(directories.begin());
    // A name with a line end, as NUL-separated lists allow: one row, quoted.
    if (row.directories[0] == "x\ny") {
      EXPECT_TRUE(captured.out.ends_with("\"x\ny\",3,0,0.5,-1.25,ok,\nz,1,0,0.5,-1.25,ok,\n"))
          << captured.out;
      continue;
    }
    EXPECT_EQ(directories, row.directories) << row.list;
    const bool quiet = row.arguments[0] == "-rq";
    EXPECT_EQ(captured.err.find("startoffset-batch: cannot read list: Input/output error\n") !=
                  std::string::npos,
              row.fails)
        << captured.err;
    EXPECT_EQ(captured.err.empty(), quiet) << captured.err;
  }

  // The platform's list: a real file, and one that cannot be opened
  // (nothing is run, status 2).
  const fs::path list = testing::scratch_path("list.txt");
  testing::write_file(list, "one\r\ntwo\n");
  for (const bool there : {true, false}) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    const std::string name = there ? list.string() : (list.string() + ".gone");
    EXPECT_EQ(run_program({"-q", "--from", name}, services), there ? 0 : 2);
    std::vector<std::string> calls = fake.calls();
    std::sort(calls.begin(), calls.end());
    const std::vector<std::string> wanted =
        there ? std::vector<std::string>{"one", "two"} : std::vector<std::string>{};
    EXPECT_EQ(calls, wanted);
    if (!there) {
      EXPECT_TRUE(captured.err.starts_with("startoffset-batch: cannot open " + name + ": "))
          << captured.err;
    }
  }
}

// The progress line's figures: directories done, the total where it is
// known before the end (the arguments of the shard; none while a
// walk or a list goes on) and the rate, every time it is drawn. Each run
// takes 100 ms of a clock of our own: 10 directories a second.
TEST(BatchProgram, TheProgressLineCountsTheShardsShareAndTheRate) {
  const std::vector<std::string> names = numbered_directories(100);
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  // A root of 40 directories below it, each with a parameter file.
  const auto wide_tree = [](const std::string& path) {
    DirectoryListing listing;
    listing.entries = {{"sr.txt", false}};
    if (path == "wide") {
      for (int i = 10; i < 50; ++i) listing.entries.push_back({"d" + std::to_string(i), true});
    }
    return listing;
  };
  const struct {
    std::vector<std::string> arguments;
    const char* total;  // "": none drawn
  } cases[] = {
      {{}, "/100"},          {{"--shard", "1/3"}, "/31"},   {{"--shard", "1/2"}, "/50"},
      {{"--from", "-"}, ""}, {{"--recursive", "wide"}, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    std::chrono::steady_clock::time_point clock{};
    run_on_a_clock_of_our_own(services, fake, clock);
    services.error_is_terminal = true;
    services.error_width = 200;
    const FakeTree tree(wide_tree);
    services.access.calls = &tree.calls();
    services.open_list = [&](const std::string&, std::string&) -> std::unique_ptr<ListInput> {
      return std::make_unique<ListOfBytes>(list, false);
    };
    // Without syncs, each directory is a block of its own, its row taken
    // as it is done.
    std::vector<std::string> command = {"--jobs", "1", "--no-sync"};
    command.insert(command.end(), row.arguments.begin(), row.arguments.end());
    const bool named = row.arguments.empty() || row.arguments[0] == "--shard";
    if (named) command.insert(command.end(), names.begin(), names.end());
    EXPECT_EQ(run_program(command, services), 0);

    // Every drawing, without the blanking and the summary after it.
    const std::string drawings = captured.err.substr(0, captured.err.rfind('\r'));
    std::vector<std::string> drawn;
    for (std::size_t at = drawings.find('\r'); at != std::string::npos;) {
      const std::size_t next = drawings.find('\r', at + 1);
      std::string text = drawings.substr(at + 1, next - at - 1);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) drawn.push_back(text);
      at = next;
    }
    ASSERT_GE(drawn.size(), 3U) << captured.err;
    EXPECT_EQ(drawn[0],
              "startoffset-batch: 10" + std::string(row.total) + " directories, 10/s, 0 errors");
    EXPECT_EQ(drawn[1],
              "startoffset-batch: 12" + std::string(row.total) + " directories, 10/s, 0 errors");
    for (const std::string& text : drawn) {
      EXPECT_TRUE(text.ends_with(" directories, 10/s, 0 errors")) << text;
    }
  }
}

// With several jobs the directories are taken from a list or the walk only
// as the window of work has room (256 a job, at least 512): while the first
// directory is slow, no more than the window is read ahead of it, not the
// whole list or tree. Counted are the names read from the list and the
// directories listed by the walk.
class CountedList final : public ListInput {
 public:
  CountedList(std::size_t count, std::atomic<std::size_t>& taken) : count_(count), taken_(taken) {}
  // One name a read.
  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    if (taken_ == count_) return 0;
    const std::string name = "d" + std::to_string(10000 + taken_++) + "\n";
    const std::size_t length = std::min(size, name.size());
    name.copy(buffer, length);
    return static_cast<std::ptrdiff_t>(length);
  }
  std::string error() override { return {}; }

 private:
  std::size_t count_;
  std::atomic<std::size_t>& taken_;
};

TEST(BatchProgram, TheWindowOfWorkStaysBoundedWithSeveralJobs) {
  // 40 directories below the root, each with 150 below it.
  const auto tree = [](const std::string& path) {
    DirectoryListing listing;
    listing.entries = {{"sr.txt", false}};
    const auto depth = std::count(path.begin(), path.end(), '/');
    const int below = depth == 0 ? 40 : depth == 1 ? 150 : 0;
    for (int i = 0; i < below; ++i) {
      listing.entries.push_back({"d" + std::to_string(1000 + i), true});
    }
    return listing;
  };
  for (const bool walked : {false, true}) {
    SCOPED_TRACE(walked ? "walked" : "listed");
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    std::atomic<std::size_t> taken{0};
    const FakeTree counted([&](const std::string& path) {
      ++taken;
      return tree(path);
    });
    services.access.calls = &counted.calls();
    services.open_list = [&](const std::string&, std::string&) -> std::unique_ptr<ListInput> {
      return std::make_unique<CountedList>(6000, taken);
    };
    // The first directory takes its time: up to half a second, or until
    // half the directories are read. (A word-sized flag: riscv64 has no
    // one-byte exchange without libatomic.)
    std::atomic<int> first{1};
    std::size_t taken_while_held = 0;
    const RunFunction inner = fake.function();
    services.run = [&](std::string_view directory, std::string_view offset,
                       const DirectoryRunOptions& options) {
      if (first.exchange(0) == 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (taken < 3000 && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        taken_while_held = taken;
      }
      return inner(directory, offset, options);
    };
    std::vector<std::string> command = {"--jobs", "4", "-q"};
    if (walked) {
      command.insert(command.end(), {"--recursive", "root"});
    } else {
      command.insert(command.end(), {"--from", "-"});
    }
    EXPECT_EQ(run_program(command, services), 0);
    EXPECT_EQ(lines_of(captured.out).size(), walked ? 6042U : 6001U);
    // The window of 1,024 from the oldest directory (the one held is among
    // the first four blocks of 32), a block being handed on, 32 listings ahead.
    EXPECT_LE(taken_while_held, 1024U + 4U * 32U + 32U);
  }
}

// Where the system gives fewer threads than the jobs, or none, the run
// goes on with those it has (or on its own thread) and gives the same rows.
TEST(BatchProgram, ASystemWithoutNewThreadsStillFinishes) {
  std::string first;
  for (const int threads_given : {-1, 0, 2}) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    std::atomic<int> started{0};
    if (threads_given >= 0) {
      services.start_thread = [&](std::function<void()> body) {
        if (started == threads_given) {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(body));
      };
    }
    std::vector<std::string> command = {"--jobs", "8"};
    const std::vector<std::string> directories = numbered_directories(500);
    command.insert(command.end(), directories.begin(), directories.end());
    EXPECT_EQ(run_program(command, services), 0) << threads_given;
    EXPECT_EQ(lines_of(captured.out).size(), 501U);
    if (first.empty()) first = captured.out;
    EXPECT_EQ(captured.out, first) << threads_given;
    if (threads_given >= 0) {
      EXPECT_EQ(started, threads_given);
    }
  }
}

// While the oldest directory is slow, the program waits for it without
// looking again and again: the clock is read a few times, not once every
// few milliseconds of the wait.
TEST(BatchProgram, ASlowDirectoryIsWaitedForWithoutPolling) {
  FakeRun fake;
  Captured captured;
  BatchServices services = capturing_services(captured);
  const RunFunction inner = fake.function();
  services.run = [&](std::string_view directory, std::string_view offset,
                     const DirectoryRunOptions& options) {
    if (directory == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return inner(directory, offset, options);
  };
  std::atomic<int> clock_reads{0};
  services.now = [&] {
    ++clock_reads;
    return std::chrono::steady_clock::now();
  };
  services.access.open = [](const std::string&) { return DirectoryOpening{}; };
  std::vector<std::string> command = {"--jobs", "4", "slow"};
  const std::vector<std::string> directories = numbered_directories(100);
  command.insert(command.end(), directories.begin(), directories.end());
  EXPECT_EQ(run_program(command, services), 0);
  EXPECT_EQ(lines_of(captured.out).size(), 102U);
  EXPECT_LT(clock_reads, 12);
}

// Rows are written as they are final: with several jobs, those before a
// slow directory come out while it runs, not behind it (--no-sync: each
// directory is a block of its own, final once run). The slow one waits up
// to a second for them.
TEST(BatchProgram, RowsBeforeASlowDirectoryAreWrittenWhileItRuns) {
  FakeRun fake;
  Captured captured;
  BatchServices services = fake_run_services(captured, fake);
  std::mutex mutex;
  std::condition_variable written;
  std::size_t rows_written = 0;
  services.write_output = [&](std::string_view bytes) {
    const std::lock_guard lock(mutex);
    captured.out += bytes;
    rows_written =
        static_cast<std::size_t>(std::count(captured.out.begin(), captured.out.end(), '\n'));
    written.notify_all();
    return true;
  };
  const RunFunction inner = services.run;
  bool seen_in_time = false;
  services.run = [&](std::string_view directory, std::string_view offset,
                     const DirectoryRunOptions& options) {
    if (directory == "slow") {
      std::unique_lock lock(mutex);
      // The header and the rows of a and b.
      seen_in_time =
          written.wait_for(lock, std::chrono::seconds(1), [&] { return rows_written >= 3; });
    }
    return inner(directory, offset, options);
  };
  EXPECT_EQ(run_program({"--jobs", "4", "--no-sync", "a", "b", "slow", "c"}, services), 0);
  EXPECT_TRUE(seen_in_time) << "the rows of a and b waited for the slow directory";
  EXPECT_EQ(lines_of(captured.out).size(), 5U);
}

// The default number of jobs is the processors the program may run on: on
// one (taskset -c 0, a one-processor task of a cluster) no thread is started.
TEST(BatchProgram, OneProcessorGivesOneJob) {
  for (const unsigned cores : {1U, 3U}) {
    SCOPED_TRACE(std::to_string(cores) + " processors");
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    services.cores = cores;
    std::atomic<int> started{0};
    services.start_thread = [&](std::function<void()> body) {
      ++started;
      return std::thread(std::move(body));
    };
    const std::vector<std::string> directories = numbered_directories(50);
    EXPECT_EQ(run_program(directories, services), 0);
    EXPECT_EQ(lines_of(captured.out).size(), 51U);
    if (cores == 1) {
      EXPECT_EQ(started, 0);
    } else {
      EXPECT_GT(started, 0);
    }
  }
}

TEST(BatchProgram, RowsThatCannotBeWrittenMakeTheStatusOne) {
  FakeRun fake;
  Captured captured;
  BatchServices services = capturing_services(captured);
  services.run = fake.function();
  services.write_output = [](std::string_view) { return false; };
  services.access.open = [](const std::string&) { return DirectoryOpening{}; };
  EXPECT_EQ(run_program({"a", "b"}, services), 1);
  EXPECT_EQ(fake.calls().size(), 2U);
  EXPECT_TRUE(
      summary_of(captured).ends_with("; the rows could not all be written to standard output"));
}

// The rows of --output go to the file alone, as their bytes (no terminal
// to guard), and a file that cannot be made, written or put in place is
// status 1 with the reason; one that cannot be made stops the run before
// it starts.
TEST(BatchProgram, RowsGoToTheOutputFileAndAFileThatFailsIsStatusOne) {
  const struct {
    const char* fault;
    int status;
    std::size_t runs;
    std::vector<std::string> errors;  // standard error without the summary
    const char* summary_end;
  } cases[] = {
      {"none", 0, 2, {}, "s"},
      {"create", 1, 0, {"startoffset-batch: cannot write out.csv: Injected failure"}, nullptr},
      {"space",
       1,
       2,
       {"startoffset-batch: cannot write out.csv: Injected failure"},
       "; out.csv is left as it was"},
      {"close",
       1,
       2,
       {"startoffset-batch: cannot write out.csv: Injected failure"},
       "; out.csv is left as it was"},
  };
  for (const auto& row : cases) {
    FakeRun fake;
    Captured captured;
    BatchServices services = fake_run_services(captured, fake);
    services.output_is_terminal = true;
    testing::MemoryFileSystem files;
    files.fail_create = row.fault == std::string_view("create");
    if (row.fault == std::string_view("space")) files.disk_space = 10;
    files.fail_close = row.fault == std::string_view("close");
    services.output_files = &files;
    files.files["out.done"] = "the marker of an earlier run";
    EXPECT_EQ(run_program({"--output-stem", "out", "a\x1b", "b"}, services), row.status)
        << row.fault;
    // The old marker is gone before the run; a new one only for a whole part.
    EXPECT_EQ(files.files.contains("out.done"), row.status == 0) << row.fault;
    EXPECT_EQ(captured.out, "") << row.fault;
    EXPECT_EQ(fake.calls().size(), row.runs) << row.fault;
    std::vector<std::string> errors = lines_of(captured.err);
    if (row.summary_end != nullptr) {
      ASSERT_FALSE(errors.empty()) << row.fault;
      EXPECT_TRUE(errors.back().starts_with("startoffset-batch: 2 directories, 0 warnings"))
          << errors.back();
      EXPECT_TRUE(errors.back().ends_with(row.summary_end)) << errors.back();
      errors.pop_back();
    }
    EXPECT_EQ(errors, row.errors) << row.fault;
    EXPECT_TRUE(files.all_closed()) << row.fault;
    if (row.status == 0) {
      EXPECT_EQ(files.files["out.csv"],
                "directory,span,clock,mark,start_offset,status,detail\n"
                "a\x1b,2,0,0.5,-1.25,ok,\nb,1,0,0.5,-1.25,ok,\n");
      EXPECT_EQ(files.files["out.done"],
                "startoffset-batch-part 1\nrun \nshard 0/1\noptions -f csv -o 0 -- a%1B b\n"
                "rows 2\nbytes 94\nfnv1a64 " +
                    hex_of(fnv1a64(files.files["out.csv"])) + "\nstatus 0\n");
    }
  }
}

}  // namespace
}  // namespace startoffset
