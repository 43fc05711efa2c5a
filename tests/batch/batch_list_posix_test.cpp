// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The program itself over lists that name no directory (a name longer than
// the system takes, a line holding a NUL, an endless stream of NULs) and
// interrupted while it waits for a list or is held up by a run: it never
// aborts, every part of the list that names nothing gets its row, and one
// signal ends a wait for input at once with the rows made so far and the
// summary.
#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
using testing::lines_of;

// Under qemu a run takes far longer than natively; this only catches hangs.
constexpr auto time_limit = std::chrono::seconds(120);

// The batch program started in `directory` (under the build's emulator),
// its standard output and error in files beside it.
struct Started {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
};

Started start_batch(const fs::path& directory, const std::vector<std::string>& arguments) {
  Started started{-1, directory.string() + ".stdout", directory.string() + ".stderr"};
  std::vector<std::string> words = testing::batch_command(arguments);
  std::vector<char*> argv = testing::argument_vector(words);
  started.pid = fork();
  if (started.pid != 0) return started;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
  if (chdir(directory.c_str()) != 0) _exit(126);
  dup2(open("/dev/null", O_RDONLY), 0);
  dup2(open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  dup2(open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits until the process has `path` open (it is then past its start and
// watches its interrupts); false when it did not within the time limit.
bool wait_until_open(pid_t pid, const fs::path& path) {
  const fs::path wanted = fs::weakly_canonical(path);
  const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto deadline = Clock::now() + time_limit; Clock::now() < deadline;) {
    std::error_code error;
    for (fs::directory_iterator it(descriptors, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code unread;
      if (fs::read_symlink(it->path(), unread) == wanted) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

fs::path tree_with(const char* stem, const std::vector<std::string>& names) {
  fs::path root = testing::scratch_path(stem);
  fs::remove_all(root);
  for (const std::string& name : names) {
    fs::create_directories(root / name);
    testing::write_file(root / name / "fft.txt", "7 143512");
    testing::write_file(root / name / "sr.txt", "44100 4096 100");
  }
  return root;
}

// A name of 1 MiB, a name of exactly PATH_MAX bytes (the system counts
// the NUL after it) and a line holding a NUL each get an error row,
// nothing is run for them, and the list goes on after them. A name cut
// for its row ends on a character boundary, and no row holds a NUL byte.
TEST(BatchList, PartsThatNameNoDirectoryGetARowAndTheListGoesOn) {
  std::string dots;
  for (int i = 0; i < 2046; ++i) dots += "./";
  const std::string longest = "d1/" + dots;    // 4095 bytes: taken
  const std::string too_long = "d1//" + dots;  // 4096 bytes
  ASSERT_EQ(too_long.size(), std::size_t{PATH_MAX});
  // The 64th byte is the first of a three-byte character.
  const std::string cut_inside = std::string(63, 'a') + "\xe2\x82\xac" + std::string(5000, 'b');
  for (const bool null_separated : {false, true}) {
    SCOPED_TRACE(null_separated ? "-0" : "lines");
    const fs::path root = tree_with("odd_list", {"d1", "d2", "d4"});
    const char end = null_separated ? '\0' : '\n';
    std::string list = "d1" + std::string(1, end) + std::string(std::size_t{1} << 20, 'a') + end;
    for (const std::string* name : {&longest, &too_long, &cut_inside}) {
      list += *name;
      list += end;
    }
    if (!null_separated) list += std::string("d4\0x\n", 5);
    list += "d2";
    list += end;
    testing::write_file(root / "list", list);
    std::vector<std::string> arguments = {"--jobs", "1", "--from", "list"};
    if (null_separated) arguments.emplace_back("-0");
    const Started started = start_batch(root, arguments);
    const testing::ToolRun run =
        testing::finish_child(started.pid, Clock::now() + time_limit, started.out, started.err);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string ok = ",9.287982,143512,2107.356,293.387,ok,";
    std::vector<std::string> rows = {"d1" + ok, std::string(64, 'a') + "...,,,,,error,name too long",
                                     longest + ok,
                                     too_long.substr(0, 64) + "...,,,,,error,name too long",
                                     std::string(63, 'a') + "...,,,,,error,name too long"};
    if (!null_separated) rows.emplace_back("d4\\0x,,,,,error,a name holding a NUL byte");
    rows.push_back("d2" + ok);
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, rows);
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "d4/startoffset.txt"));
    EXPECT_NE(run.err.find("startoffset-batch: " + std::to_string(rows.size()) + " directories"),
              std::string::npos)
        << run.err;
  }
}

// One SIGINT ends a wait for input at once: an endless stream of NULs
// (each an empty name, or a line without end), and a FIFO whose writer
// sends nothing more. The rows made so far come, and the summary.
TEST(BatchList, OneInterruptEndsTheWaitForTheList) {
  const fs::path root = tree_with("waiting_list", {"d1"});
  const fs::path fifo = root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    fs::path list;
    std::string row;  // the row before the interrupt, or none
  };
  const Row rows[] = {
      {"/dev/zero",
       {"--from", "/dev/zero"},
       "/dev/zero",
       [] {
         std::string shown;
         for (int i = 0; i < 64; ++i) shown += "\\0";
         return shown;
       }() + "...,,,,,error,name too long"},
      {"/dev/zero, -0", {"-0", "--from", "/dev/zero"}, "/dev/zero", ""},
      {"a FIFO", {"--from", "fifo"}, fifo, "d1,9.287982,143512,2107.356,293.387,ok,"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The FIFO's writer, open before the program opens it, gives one name.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "d1\n", 3), 3);
    // Each directory run as it comes (not gathered into a block to sync),
    // so that its row is made before the interrupt.
    std::vector<std::string> arguments = {"--jobs", "1", "--no-sync"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const Started started = start_batch(root, arguments);
    ASSERT_TRUE(wait_until_open(started.pid, row.list));
    if (row.list == fifo) {
      for (const auto deadline = Clock::now() + time_limit;
           !fs::exists(root / "d1/startoffset.txt") && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = Clock::now();
    ::kill(started.pid, SIGINT);
    const testing::ToolRun run =
        testing::finish_child(started.pid, sent + time_limit, started.out, started.err);
    const auto took = Clock::now() - sent;
    ::close(writer);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_LT(took, std::chrono::seconds(1));
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, row.row.empty() ? std::vector<std::string>{} : std::vector{row.row});
    EXPECT_NE(run.err.find("startoffset-batch: interrupted after "), std::string::npos) << run.err;
    fs::remove(root / "d1/startoffset.txt");
  }
}

// A hangup (the terminal closed, the ssh session ended) while a run is held
// up: as SIGTERM, the run in flight finishes and no later one starts, no
// temporary file is left, and the rows so far and the summary come; 129.
TEST(BatchList, AHangupEndsTheRunAsATerminationDoes) {
  std::vector<std::string> names;
  for (int i = 10; i < 30; ++i) names.push_back("d" + std::to_string(i));
  const fs::path root = tree_with("hangup", names);
  std::vector<std::string> arguments = {"--jobs", "1"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  testing::BatchHold hold;
  hold.signal = SIGHUP;
  hold.hold = std::chrono::milliseconds(0);
  const auto run =
      testing::run_batch_held_at_output(root, arguments, root / "d15/startoffset.txt", hold);
  if (!run) GTEST_SKIP() << "no terminals here";
  ASSERT_TRUE(run->finished) << run->err;
  EXPECT_EQ(run->status, 129) << run->err;
  for (const std::string& name : names) {
    for (const auto& entry : fs::directory_iterator(root / name)) {
      EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
  }
  const std::vector<std::string> lines = lines_of(run->out);
  ASSERT_EQ(lines.size(), 7U) << run->out;
  EXPECT_TRUE(lines[6].starts_with("d15,")) << run->out;
  EXPECT_FALSE(fs::exists(root / "d16/startoffset.txt"));
  EXPECT_NE(run->err.find("startoffset-batch: interrupted after "), std::string::npos) << run->err;
}

}  // namespace
}  // namespace startoffset
