// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// "startoffset.txt" under what only a POSIX system can set up: a file-size
// limit, a full file system, a directory the tool may not write in, links,
// permission bits, two names that differ only in case, a removed current
// directory. The real binary, started by a runner of this file's own that
// sets the limit or the user in the child before the tool starts.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): signal numbers are POSIX
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

using testing::example_fft;
using testing::example_sr;
const char* const example_line = " 9.287982       143512        2107.356      293.387\r\n";
constexpr uid_t nobody = 65534;

// What the child sets before the tool starts.
struct Conditions {
  std::optional<rlim_t> file_size_limit;  // bytes, as `ulimit -f` sets it
  bool as_nobody = false;                 // user and group 65534, no other groups
  bool remove_directory = false;          // the directory removed once the tool stands in it
  std::string append_output_to;           // standard output appended to this file; "": a pipe
};

Conditions limited_to(rlim_t bytes, std::string append_output_to = "") {
  Conditions conditions;
  conditions.file_size_limit = bytes;
  conditions.append_output_to = std::move(append_output_to);
  return conditions;
}

Conditions as_nobody() {
  Conditions conditions;
  conditions.as_nobody = true;
  return conditions;
}

Conditions in_removed_directory() {
  Conditions conditions;
  conditions.remove_directory = true;
  return conditions;
}

struct ChildRun {
  int status = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

std::string drain(int descriptor) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, got);
  ::close(descriptor);
  return bytes;
}

ChildRun run_tool_under(const fs::path& dir, const Conditions& conditions) {
  std::vector<std::string> words;
  std::istringstream emulator(STARTOFFSET_TOOL_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.emplace_back(STARTOFFSET_TOOL_PATH);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // The tool must meet the system's default actions, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (conditions.remove_directory && rmdir(dir.c_str()) != 0) _exit(126);
    dup2(open("/dev/null", O_RDONLY), 0);
    if (conditions.append_output_to.empty()) {
      dup2(out[1], 1);
    } else {
      dup2(open(conditions.append_output_to.c_str(), O_WRONLY | O_APPEND), 1);
    }
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (conditions.file_size_limit) {
      const rlimit limit{*conditions.file_size_limit, *conditions.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (conditions.as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ChildRun run;
  run.out = drain(out[0]);
  run.err = drain(err[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

// Every name in the directory with its bytes.
std::map<std::string, std::string> listing(const fs::path& dir) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names[entry.path().filename().string()] = read_file(entry.path());
  }
  return names;
}

fs::path fresh_directory(const char* name) {
  fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "output_file_posix" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write_example(const fs::path& dir) {
  write_file(dir / "fft.txt", example_fft);
  write_file(dir / "sr.txt", example_sr);
}

// `ulimit -f 0`: the write of "startoffset.txt" fails; the old value stays
// and no new file is left.
TEST(OutputFilePosix, FileSizeLimitKeepsTheOldValue) {
  for (const bool old_file : {true, false}) {
    SCOPED_TRACE(old_file ? "with an old file" : "without one");
    const fs::path dir = fresh_directory("file_size_limit");
    write_example(dir);
    if (old_file) write_file(dir / "startoffset.txt", "an older value");
    const ChildRun run = run_tool_under(dir, limited_to(0));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, example_line);
    EXPECT_EQ(run.err, "startoffset: cannot write startoffset.txt: File too large\n");
    std::map<std::string, std::string> expected = {{"fft.txt", example_fft},
                                                   {"sr.txt", example_sr}};
    if (old_file) expected["startoffset.txt"] = "an older value";
    EXPECT_EQ(listing(dir), expected);
  }
}

// The console line past the limit is dropped like any failed console
// write; "startoffset.txt" is still written.
TEST(OutputFilePosix, ConsoleLinePastTheLimitIsDropped) {
  const fs::path dir = fresh_directory("console_past_limit");
  write_example(dir);
  const fs::path big = dir.string() + ".big";
  write_file(big, std::string(4096, '\0'));
  const ChildRun run = run_tool_under(dir, limited_to(1024, big.string()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(fs::file_size(big), 4096U);
  EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
}

// A full file system (a small tmpfs, where this machine lets the tests
// mount one): no empty or partial file, no new file left.
TEST(OutputFilePosix, FullFileSystemKeepsTheOldValue) {
  const fs::path dir = fresh_directory("full_file_system");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    std::printf("skipped: no tmpfs can be mounted here (%s)\n", std::strerror(errno));
    return;
  }
  struct Unmount {
    const fs::path& dir;
    ~Unmount() { umount(dir.c_str()); }
  } const unmount{dir};
  for (const bool old_file : {true, false}) {
    SCOPED_TRACE(old_file ? "with an old file" : "without one");
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    write_example(dir);
    if (old_file) write_file(dir / "startoffset.txt", "an older value");
    {
      // Fills every block that is left.
      FILE* filler = std::fopen((dir / "filler").c_str(), "wb");
      ASSERT_NE(filler, nullptr);
      const std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
      }
      std::fclose(filler);
    }
    const std::string filler_bytes = read_file(dir / "filler");
    const ChildRun run = run_tool_under(dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "startoffset: cannot write startoffset.txt: No space left on device\n");
    std::map<std::string, std::string> expected = {
        {"fft.txt", example_fft}, {"sr.txt", example_sr}, {"filler", filler_bytes}};
    if (old_file) expected["startoffset.txt"] = "an older value";
    EXPECT_EQ(listing(dir), expected);
  }
}

// New files that an interrupted run left behind: the user's own that are
// old enough are removed, and the tool says so; a young one (of a run that
// may still go on) and another user's stay.
TEST(OutputFilePosix, LeftoversOfAnInterruptedRunAreRemoved) {
  const fs::path dir = fresh_directory("leftovers");
  write_example(dir);
  write_file(dir / "startoffset.txt", "an older value");
  const auto made = [&](const char* name, std::chrono::minutes age) {
    write_file(dir / name, "29");
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - age);
  };
  made(".startoffset.txt.00112233445566ff.tmp", std::chrono::minutes(60));
  made(".startoffset.txt.0123456789abcdef.tmp", std::chrono::minutes(1));
  made(".startoffset.txt.fedcba9876543210.tmp", std::chrono::minutes(60));
  ASSERT_EQ(::chown((dir / ".startoffset.txt.fedcba9876543210.tmp").c_str(), nobody, nobody), 0);
  const ChildRun run = run_tool_under(dir, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "startoffset: removed a leftover temporary from an interrupted run\n");
  const std::map<std::string, std::string> expected = {
      {"fft.txt", example_fft},
      {"sr.txt", example_sr},
      {"startoffset.txt", "293.387"},
      {".startoffset.txt.0123456789abcdef.tmp", "29"},
      {".startoffset.txt.fedcba9876543210.tmp", "29"}};
  EXPECT_EQ(listing(dir), expected);
}

// A directory the tool may not write in, with a "startoffset.txt" that it
// may: the file is rewritten in place and keeps its owner.
TEST(OutputFilePosix, ReadOnlyDirectoryWritableFile) {
  const fs::path dir = fresh_directory("read_only_directory");
  write_example(dir);
  write_file(dir / "startoffset.txt", "an older value");
  ASSERT_EQ(chown((dir / "startoffset.txt").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  const ChildRun run = run_tool_under(dir, as_nobody());
  chmod(dir.c_str(), 0755);
  if (run.status == 127) {
    std::printf("skipped: user nobody cannot start the tool from this build directory\n");
    return;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
  struct stat status {};
  ASSERT_EQ(stat((dir / "startoffset.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody);
  EXPECT_EQ(listing(dir).size(), 3U);
}

// What the name means stays: a symlink is written through and kept, both
// names of a hard-linked file see the new value, permission bits stay.
TEST(OutputFilePosix, LinksAndPermissionBitsAreKept) {
  const fs::path dir = fresh_directory("links");
  write_example(dir);
  write_file(dir / "real.txt", "old");
  fs::create_symlink("real.txt", dir / "startoffset.txt");
  EXPECT_EQ(run_tool_under(dir, {}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "startoffset.txt"));
  EXPECT_EQ(read_file(dir / "real.txt"), "293.387");

  fs::remove(dir / "startoffset.txt");
  write_file(dir / "real.txt", "old");
  fs::create_hard_link(dir / "real.txt", dir / "startoffset.txt");
  EXPECT_EQ(run_tool_under(dir, {}).status, 0);
  EXPECT_EQ(read_file(dir / "real.txt"), "293.387");
  EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
  EXPECT_EQ(fs::hard_link_count(dir / "real.txt"), 2U);

  fs::remove(dir / "startoffset.txt");
  fs::remove(dir / "real.txt");
  write_file(dir / "startoffset.txt", "old");
  ASSERT_EQ(chmod((dir / "startoffset.txt").c_str(), 0640), 0);
  EXPECT_EQ(run_tool_under(dir, {}).status, 0);
  struct stat status {};
  ASSERT_EQ(stat((dir / "startoffset.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640U);
  EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
  EXPECT_EQ(listing(dir).size(), 3U);
}

// Root over a read-only "startoffset.txt" of its own: the bits do not stop
// root, and the file is replaced whole (a new file in its place, its mode
// kept), never written in place.
TEST(OutputFilePosix, RootReplacesItsOwnReadOnlyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "an ordinary user keeps a read-only file as it is";
  const fs::path dir = fresh_directory("read_only_file");
  write_example(dir);
  write_file(dir / "startoffset.txt", "an older value");
  ASSERT_EQ(chmod((dir / "startoffset.txt").c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat((dir / "startoffset.txt").c_str(), &before), 0);
  const ChildRun run = run_tool_under(dir, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
  struct stat after {};
  ASSERT_EQ(stat((dir / "startoffset.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
  EXPECT_EQ(after.st_mode & 07777, 0444U);
  EXPECT_EQ(listing(dir).size(), 3U);
}

// The rule about links, run by an ordinary user (root trusts its own links
// either way): the links of root and of the user are followed, for the
// parameter files and for "startoffset.txt"; a third user's are not.
TEST(OutputFilePosix, AnOrdinaryUserFollowsRootsLinksAndOwnButNoOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can start the tool as another user";
  constexpr uid_t third_user = 65533;
  const struct {
    uid_t owner;  // of the three links
    int status;
    const char* line;
    const char* written;  // what the output link's target holds afterwards
  } rows[] = {
      {0, 0, example_line, "293.387"},
      {nobody, 0, example_line, "293.387"},
      {third_user, 1, "-nan            0            -nan           nan\r\n", "an older value"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("links of user " + std::to_string(row.owner));
    const fs::path dir = fresh_directory("links_of_others");
    write_file(dir / "real-fft.txt", example_fft);
    write_file(dir / "real-sr.txt", example_sr);
    write_file(dir / "real.txt", "an older value");
    ASSERT_EQ(chown((dir / "real.txt").c_str(), nobody, nobody), 0);
    for (const auto& [target, name] :
         {std::pair{"real-fft.txt", "fft.txt"}, std::pair{"real-sr.txt", "sr.txt"},
          std::pair{"real.txt", "startoffset.txt"}}) {
      fs::create_symlink(target, dir / name);
      ASSERT_EQ(lchown((dir / name).c_str(), row.owner, row.owner), 0);
    }
    const ChildRun run = run_tool_under(dir, as_nobody());
    if (run.status == 126 || run.status == 127) {
      GTEST_SKIP() << "user nobody cannot start the tool from this build directory";
    }
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, row.line);
    EXPECT_EQ(read_file(dir / "real.txt"), row.written);
    EXPECT_TRUE(fs::is_symlink(dir / "startoffset.txt"));
    if (row.status != 0) {
      EXPECT_EQ(run.err,
                "startoffset: cannot write startoffset.txt: a symbolic link of another user, "
                "not followed\n");
    }
  }
}

// Names that differ only in case, as only a case-sensitive directory can
// hold them: the exact name wins, else the first in byte order.
TEST(OutputFilePosix, CaseOfParameterFiles) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;
    const char* console;
  };
  const std::string other_fft = "7\r\n0\r\n";
  const Row rows[] = {
      {"first_in_byte_order",
       {{"Fft.txt", other_fft}, {"FFT.TXT", example_fft}, {"sr.txt", example_sr}},
       example_line},
      {"exact_name_wins",
       {{"fft.txt", example_fft}, {"FFT.TXT", other_fft}, {"sr.txt", example_sr}},
       example_line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = fresh_directory(row.name);
    for (const auto& [name, bytes] : row.files) write_file(dir / name, bytes);
    const ChildRun run = run_tool_under(dir, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, row.console);
    EXPECT_EQ(read_file(dir / "startoffset.txt"), "293.387");
  }
}

TEST(OutputFilePosix, RemovedCurrentDirectoryIsNamed) {
  const fs::path dir = fresh_directory("removed_directory");
  const ChildRun run = run_tool_under(dir, in_removed_directory());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "-nan            0            -nan           nan\r\n");
  EXPECT_EQ(run.err,
            "startoffset: cannot write startoffset.txt: the current directory no longer exists\n");
}

}  // namespace
}  // namespace startoffset
