// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The program itself and where its rows go: a file of --output that cannot
// be replaced whole is refused before anything is run, a FIFO gets the
// rows as they come, and one signal ends the run within a second while
// the rows wait for a reader that does not read (standard output a pipe,
// --output a FIFO).
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "batch_fakes.h"
#include "support/batch_process.h"
#include "support/child_wait_posix.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The batch program started in `directory`, standard output to `out` (a
// descriptor of the test's, or the file beside the directory when -1),
// standard error to the file beside it.
struct Started {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
};

Started start_batch(const fs::path& directory, const std::vector<std::string>& arguments,
                    int out = -1, const char* shell_first = nullptr) {
  Started started{-1, directory.string() + ".stdout", directory.string() + ".stderr"};
  std::vector<std::string> words = testing::batch_command(arguments);
  if (shell_first != nullptr) {
    // `shell_first` (a ulimit) run by the shell, which then becomes the program.
    words.insert(words.begin(), {"sh", "-c", std::string(shell_first) + " && exec \"$0\" \"$@\""});
  }
  std::vector<char*> argv = testing::argument_vector(words);
  started.pid = fork();
  if (started.pid != 0) return started;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
  if (chdir(directory.c_str()) != 0) _exit(126);
  dup2(open("/dev/null", O_RDONLY), 0);
  dup2(out >= 0 ? out : open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  dup2(open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  execvp(argv[0], argv.data());
  _exit(127);
}

// A tree of `count` directories with long names (so that their rows soon
// fill a pipe), given as arguments after `options`.
std::vector<std::string> tree_of(const fs::path& root, int count,
                                 std::vector<std::string> options) {
  fs::remove_all(root);
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(1000 + i) + std::string(200, 'x');
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", "7 143512");
    testing::write_file(root / name / "sr.txt", "44100 4096 100");
    options.push_back(name);
  }
  return options;
}

std::size_t files_written(const fs::path& root) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    count += fs::exists(entry.path() / "startoffset.txt") ? 1 : 0;
  }
  return count;
}

// A file that the output files could only write in place (a second hard
// link, another user's file) is refused before any directory is run, and
// keeps its bytes: a run cut short could never leave it torn.
TEST(BatchOutput, AFileThatCannotBeReplacedWholeIsRefused) {
  const fs::path root = testing::scratch_path("output_not_whole");
  const struct {
    const char* what;
    const char* reason;
  } cases[] = {
      {"hard link", "a file with more than one hard link: it cannot be replaced whole"},
      {"other user", "a file of another user: it cannot be replaced whole"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> arguments = tree_of(root, 3, {"--output", "out.csv"});
    testing::write_file(root / "out.csv", "the old rows\n");
    if (row.what == std::string_view("hard link")) {
      fs::create_hard_link(root / "out.csv", root / "second");
    } else {
      if (geteuid() != 0) {
        std::cout << "[  SKIPPED ] another user's file needs root\n";
        continue;
      }
      ASSERT_EQ(::chown((root / "out.csv").c_str(), 65534, 65534), 0);
    }
    const Started started = start_batch(root, arguments);
    const testing::ToolRun run = testing::finish_child(
        started.pid, Clock::now() + std::chrono::seconds(120), started.out, started.err);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, std::string("startoffset-batch: cannot write out.csv: ") + row.reason +
                           ", not written\n");
    EXPECT_EQ(testing::read_file(root / "out.csv"), "the old rows\n");
    EXPECT_EQ(files_written(root), 0U);
  }
}

// A file-size limit that the new rows run into leaves the old file whole:
// status 1, the reason, and a summary that says so.
TEST(BatchOutput, AFileSizeLimitLeavesTheOldFileWhole) {
  const fs::path root = testing::scratch_path("output_size_limit");
  const std::vector<std::string> arguments =
      tree_of(root, 300, {"--no-sync", "--output", "out.csv"});
  testing::write_file(root / "out.csv", "the old rows\n");
  // 300 rows of about 250 bytes: more than 16 KiB.
  const Started started = start_batch(root, arguments, -1, "ulimit -f 16");
  const testing::ToolRun run = testing::finish_child(
      started.pid, Clock::now() + std::chrono::seconds(120), started.out, started.err);
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(testing::read_file(root / "out.csv"), "the old rows\n");
  EXPECT_NE(run.err.find("startoffset-batch: cannot write out.csv: File too large\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; out.csv is left as it was\n"), std::string::npos) << run.err;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

// A FIFO is a stream: it gets every row as it comes, and the run ends as
// usual once they are all read.
TEST(BatchOutput, AFifoGetsTheRowsAsTheyCome) {
  const fs::path root = testing::scratch_path("output_fifo");
  const std::vector<std::string> arguments =
      tree_of(root, 600, {"--jobs", "2", "--no-sync", "--output", "out.fifo"});
  ASSERT_EQ(::mkfifo((root / "out.fifo").c_str(), 0600), 0);
  const int reader = ::open((root / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Started started = start_batch(root, arguments);
  std::string rows;
  char buffer[4096];
  for (const auto deadline = Clock::now() + std::chrono::seconds(120); Clock::now() < deadline;) {
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    if (got > 0) {
      rows.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 && waitpid(started.pid, nullptr, WNOHANG) != 0) {
      break;  // no writer, and the program has ended
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ::close(reader);
  EXPECT_EQ(testing::lines_of(rows).size(), 601U);
  EXPECT_NE(testing::read_file(started.err).find("startoffset-batch: 600 directories, 0 warnings, "
                                                 "0 errors"),
            std::string::npos);
}

// One SIGTERM while the rows wait for a reader that does not read ends the
// run within a second: status 143, the rows not written said so in the
// summary, no temporary left.
TEST(BatchOutput, OneSignalEndsTheRunWhileTheRowsWaitForTheirReader) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "--output FIFO" : "standard output a pipe");
    const fs::path root = testing::scratch_path("output_unread");
    std::vector<std::string> options = {"--jobs", "2", "--no-sync"};
    if (fifo) options.insert(options.end(), {"--output", "out.fifo"});
    const std::vector<std::string> arguments = tree_of(root, 1000, options);
    int ends[2] = {-1, -1};
    if (fifo) {
      ASSERT_EQ(::mkfifo((root / "out.fifo").c_str(), 0600), 0);
      ends[0] = ::open((root / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    }
    ASSERT_GE(ends[0], 0);
    const Started started = start_batch(root, arguments, ends[1]);
    if (ends[1] >= 0) ::close(ends[1]);
    // Long enough to fill the pipe and the window behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto sent = Clock::now();
    ::kill(started.pid, SIGTERM);
    const testing::ToolRun run = testing::finish_child(
        started.pid, sent + std::chrono::seconds(20), started.out, started.err);
    const auto took = Clock::now() - sent;
    ::close(ends[0]);
    ASSERT_TRUE(run.finished) << "still waiting after 20 s";
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_LT(took, std::chrono::seconds(1));
    const std::string target = fifo ? "out.fifo" : "standard output";
    EXPECT_NE(run.err.find("; the rows could not all be written to " + target), std::string::npos)
        << run.err;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace startoffset
