// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The file layer on POSIX rules, below its seam: the system calls replaced
// by a script of what each call does (takes some bytes, is interrupted,
// takes nothing, fails), over real files in a scratch directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_files.h"
#include "platform/file_calls.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// What one scripted call does. `taken` is for writes: at most that many of
// the bytes asked for go to the file (-1: all of them).
struct Step {
  int error = 0;  // errno to fail with; 0: the call goes through
  long taken = -1;
};
constexpr Step interrupted{EINTR, 0};
Step takes(long count) { return {0, count}; }
Step fails(int error) { return {error, 0}; }

// The script, per call kind; an empty script lets the call through.
struct Script {
  std::deque<Step> open, read, write, close, rename, sync, sync_directory;
  std::vector<std::size_t> write_sizes;  // what each write asked for
  // Run before each call of its kind (a file swapped under a name).
  std::function<void()> before_open;
  std::function<void(std::string_view name)> before_status;
  // How far the file system's clock is behind this machine's: the time
  // of the file the run writes, startoffset.txt, as a look at it tells.
  std::int64_t file_system_behind = 0;
};
Script script;

bool next_step(std::deque<Step>& steps, Step& step) {
  if (steps.empty()) return false;
  step = steps.front();
  steps.pop_front();
  return true;
}

// Fails the call as the step says, with errno's code.
bool fails_as_scripted(std::deque<Step>& steps, SystemError& error) {
  Step step;
  if (!next_step(steps, step) || step.error == 0) return false;
  errno = step.error;
  error = {step.error == EINTR ? Fault::interrupted : Fault::other, step.error};
  if (step.error == EEXIST) error.fault = Fault::exists;
  if (step.error == ENOENT) error.fault = Fault::missing;
  if (step.error == EACCES) error.fault = Fault::denied;
  return true;
}

FileCalls with_scripted_syncs(FileCalls calls) {
  calls.sync = [](SystemHandle file, SystemError& error) {
    if (fails_as_scripted(script.sync, error)) return false;
    return system_file_calls().sync(file, error);
  };
  calls.sync_directory = [](DirectoryHandle directory, SystemError& error) {
    if (fails_as_scripted(script.sync_directory, error)) return false;
    return system_file_calls().sync_directory(directory, error);
  };
  return calls;
}

FileCalls with_scripted_looks(FileCalls calls) {
  calls.open = [](DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                  SystemError& error) -> SystemHandle {
    if (fails_as_scripted(script.open, error)) return no_handle;
    if (script.before_open) script.before_open();
    return system_file_calls().open(directory, name, purpose, follow, error);
  };
  calls.status = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                    SystemError& error) {
    if (script.before_status) script.before_status(name);
    if (!system_file_calls().status(directory, name, facts, error)) return false;
    if (std::string_view(name) == "startoffset.txt") facts.modified -= script.file_system_behind;
    return true;
  };
  return calls;
}

FileCalls scripted_calls() {
  FileCalls calls = with_scripted_looks(system_file_calls());
  calls.read = [](SystemHandle file, char* buffer, std::size_t count,
                  SystemError& error) -> std::ptrdiff_t {
    if (fails_as_scripted(script.read, error)) return -1;
    return system_file_calls().read(file, buffer, count, error);
  };
  calls.write = [](SystemHandle file, const char* bytes, std::size_t count,
                   SystemError& error) -> std::ptrdiff_t {
    script.write_sizes.push_back(count);
    Step step;
    if (next_step(script.write, step)) {
      if (step.error != 0) {
        script.write.push_front(step);
        fails_as_scripted(script.write, error);
        return -1;
      }
      if (step.taken >= 0) count = std::min(count, static_cast<std::size_t>(step.taken));
    }
    if (count == 0) return 0;
    return system_file_calls().write(file, bytes, count, error);
  };
  calls.close = [](SystemHandle file, SystemError& error) {
    // The scripted closes are those of files written.
    if ((::fcntl(static_cast<int>(file), F_GETFL) & O_ACCMODE) == O_RDONLY) {
      return system_file_calls().close(file, error);
    }
    Step step;
    const bool scripted = next_step(script.close, step);
    const int result = ::close(static_cast<int>(file));  // released either way, as Linux does
    if (scripted && step.error != 0) {
      errno = step.error;
      // After EINTR the descriptor is already released: done.
      if (step.error == EINTR) return true;
      error = {Fault::other, step.error};
      return false;
    }
    return result == 0;
  };
  calls.rename = [](DirectoryHandle directory, const char* from, const char* to,
                    SystemError& error) {
    if (fails_as_scripted(script.rename, error)) return false;
    return system_file_calls().rename(directory, from, to, error);
  };
  return with_scripted_syncs(calls);
}

// Names in the directory other than the given ones (a new file left behind).
std::vector<std::string> strays(const fs::path& directory, const std::vector<std::string>& known) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  }
  return found;
}

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    directory_ = testing::scratch_path("files");
    fs::create_directories(directory_);
    target_ = (directory_ / "startoffset.txt").string();
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Writes the bytes through a fresh handle and closes it: what close said.
  bool replace_with(const std::string& bytes, std::size_t* taken = nullptr) {
    const std::optional<FileHandle> file = files_->create_for_writing(target_.c_str());
    if (!file) return false;
    const std::size_t put = files_->write(*file, bytes.data(), bytes.size());
    if (taken != nullptr) *taken = put;
    return files_->close(*file);
  }

  FileCalls calls_ = scripted_calls();
  std::unique_ptr<FileSystem> files_ =
      std::make_unique<DirectoryFiles>(open_directory("", calls_).directory);
  fs::path directory_;
  std::string target_;
};

// Each row ends with the whole text in the file and the write taking it all.
TEST_F(PosixFiles, ShortAndInterruptedWritesContinueWhereTheyStopped) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::size_t> asked;  // what each system write is asked for
  };
  const Row rows[] = {
      {"short writes", {takes(3), takes(2), takes(-1)}, {10, 7, 5}},
      {"interrupted first", {interrupted, takes(-1)}, {10, 10}},
      {"interrupted after a short write",
       {takes(4), interrupted, interrupted, takes(-1)},
       {10, 6, 6, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    script = Script{};
    script.write.assign(row.steps.begin(), row.steps.end());
    std::size_t taken = 0;
    EXPECT_TRUE(replace_with("0123456789", &taken));
    EXPECT_EQ(taken, 10U);
    EXPECT_EQ(script.write_sizes, row.asked);
    EXPECT_EQ(read_file(target_), "0123456789");
  }
}

// A failed write, sync or close keeps the old file whole and leaves no new
// file; the reason is the first failure's.
TEST_F(PosixFiles, FailuresKeepTheOldFile) {
  struct Row {
    const char* name;
    std::deque<Step> writes, closes, renames;
    const char* reason;
    std::deque<Step> syncs = {};
  };
  const Row rows[] = {
      {"a write that takes nothing", {takes(0)}, {}, {}, "No space left on device"},
      {"a full disk after a short write",
       {takes(3), fails(ENOSPC)},
       {},
       {},
       "No space left on device"},
      {"a file-size limit", {fails(EFBIG)}, {}, {}, "File too large"},
      {"an I/O error at close", {}, {fails(EIO)}, {}, "Input/output error"},
      {"a failed rename", {}, {}, {fails(EXDEV)}, "Invalid cross-device link"},
      {"a failed sync of the new file", {}, {}, {}, "Input/output error", {fails(EIO)}},
      {"a failed sync, then a failed close",
       {},
       {fails(EBADF)},
       {},
       "No space left on device",
       {fails(ENOSPC)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool old_file : {true, false}) {
      SCOPED_TRACE(old_file ? "with an old file" : "without one");
      fs::remove(target_);
      if (old_file) write_file(target_, "an older and longer start offset");
      script = Script{};
      script.write = row.writes;
      script.close = row.closes;
      script.rename = row.renames;
      script.sync = row.syncs;
      EXPECT_FALSE(replace_with("293.387"));
      EXPECT_EQ(files_->last_error(), row.reason);
      if (old_file) {
        EXPECT_EQ(read_file(target_), "an older and longer start offset");
      } else {
        EXPECT_FALSE(fs::exists(target_));
      }
      EXPECT_EQ(strays(directory_, {"startoffset.txt"}), std::vector<std::string>{});
    }
  }
}

// The rename is kept only once the directory is synced: a failed sync of
// it fails the write, though the new file already holds the name. A file
// written in place (here through a second name) fails when its sync does,
// as far as the write got.
TEST_F(PosixFiles, AFailedSyncAfterTheNewFileIsInPlaceFailsTheWrite) {
  write_file(target_, "old");
  script.sync_directory = {fails(EIO)};
  EXPECT_FALSE(replace_with("293.387"));
  EXPECT_EQ(files_->last_error(), "Input/output error");
  EXPECT_EQ(read_file(target_), "293.387");
  EXPECT_EQ(strays(directory_, {"startoffset.txt"}), std::vector<std::string>{});

  fs::create_hard_link(target_, directory_ / "second");
  script = Script{};
  script.sync = {fails(EIO)};
  EXPECT_FALSE(replace_with("1.5"));
  EXPECT_EQ(files_->last_error(), "Input/output error");
  EXPECT_EQ(read_file(directory_ / "second"), "1.5");
}

// A new file of an earlier run that stopped before renaming it is removed
// once it is old enough to belong to no run still going on, and only when
// it is the user's own, a regular file and of the name's own pattern; one
// swapped for another user's file after it was looked at is left alone.
// Old means old by this machine's clock and by the file system's, which
// the new file of the run's own write tells: where the run wrote nothing
// (the file already held its bytes), nothing tells it, and all stay.
TEST_F(PosixFiles, LeftoverNewFilesOfTheUserAreRemovedWhenOld) {
  // When another user's old file takes the leftover's name.
  enum class Swap : std::uint8_t { never, before_open, before_second_look };
  enum class Run : std::uint8_t { writes, finds_unchanged, writes_nothing };
  struct Row {
    const char* name;
    const char* file;
    int age_seconds;      // by this machine's clock
    bool others = false;  // owned by another user
    bool removed;
    Swap swap = Swap::never;
    bool linked = false;  // with a second name, as a user's file may have
    int file_system_behind = 0;  // seconds; negative: ahead
    Run run = Run::writes;
  };
  const int limit = static_cast<int>(DirectoryFiles::leftover_seconds);
  const Row rows[] = {
      {"old", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false, true},
      {"of the name as it stands", ".STARTOFFSET.TXT.fedcba9876543210.tmp", limit + 1, false, true},
      {"young", ".startoffset.txt.0123456789abcdef.tmp", limit - 60, false, false},
      {"another user's", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, true, false},
      {"too few digits", ".startoffset.txt.0123456789abcde.tmp", limit + 60, false, false},
      {"capital digits", ".startoffset.txt.0123456789ABCDEF.tmp", limit + 60, false, false},
      {"of another name", ".fft.txt.0123456789abcdef.tmp", limit + 60, false, false},
      {"swapped before it is opened", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false,
       false, Swap::before_open},
      {"swapped after it is opened", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false,
       false, Swap::before_second_look},
      {"with a second link", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false, false,
       Swap::never, true},
      {"old by this machine's clock only", ".startoffset.txt.0123456789abcdef.tmp", limit + 60,
       false, false, Swap::never, false, 120},
      {"old by the file system's clock only", ".startoffset.txt.0123456789abcdef.tmp", 60, false,
       false, Swap::never, false, -limit},
      {"old by both clocks", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false, true,
       Swap::never, false, 30},
      {"the file already holds its bytes", ".startoffset.txt.0123456789abcdef.tmp", limit + 60,
       false, false, Swap::never, false, 0, Run::finds_unchanged},
      {"nothing written", ".startoffset.txt.0123456789abcdef.tmp", limit + 60, false, false,
       Swap::never, false, 0, Run::writes_nothing},
  };
  const auto write_old = [](const fs::path& file, const char* bytes, int age_seconds) {
    write_file(file, bytes);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path leftover = directory_ / row.file;
    write_old(leftover, "29", row.age_seconds);
    if (row.others) {
      ASSERT_EQ(::chown(leftover.c_str(), 4242, 4242), 0);
    }
    if (row.linked) fs::create_hard_link(leftover, directory_ / "kept");
    const fs::path others = directory_ / "others";
    write_old(others, "another user's", row.age_seconds);
    ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
    const auto swap = [&] { fs::rename(others, leftover); };
    script.file_system_behind = row.file_system_behind;
    if (row.run == Run::writes) {
      ASSERT_TRUE(replace_with("293.387"));
    } else if (row.run == Run::finds_unchanged) {
      write_file(target_, "293.387");
      ASSERT_TRUE(static_cast<DirectoryFiles&>(*files_).holds_exactly(target_.c_str(), "293.387"));
    }
    int looks = 0;
    if (row.swap == Swap::before_open) script.before_open = swap;
    if (row.swap == Swap::before_second_look) {
      // The leftover's second look, through its handle's name after the open.
      script.before_status = [&](std::string_view looked) {
        if (looked == row.file && ++looks == 2) swap();
      };
    }
    EXPECT_EQ(files_->remove_leftovers(target_.c_str()), row.removed ? 1U : 0U);
    script = Script{};
    EXPECT_EQ(fs::exists(leftover), !row.removed);
    if (row.swap != Swap::never) {
      EXPECT_EQ(read_file(leftover), "another user's");
    }
    fs::remove(leftover);
    fs::remove(others);
    fs::remove(directory_ / "kept");
    fs::remove(target_);
    files_ = std::make_unique<DirectoryFiles>(open_directory("", calls_).directory);
  }
}

// A new file that a run in another process still writes holds its lock:
// made to look an hour old (a clock behind, a run that hung), it is left
// alone, and removed once that run is gone without placing it.
TEST_F(PosixFiles, ALiveNewFileIsNeverTakenForALeftover) {
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(finish[1]);
    DirectoryFiles files(open_directory(directory_.string()).directory);
    const bool made = files.create_for_writing("startoffset.txt").has_value();
    char byte = made ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1 || ::read(finish[0], &byte, 1) < 0) _exit(1);
    _exit(0);  // the new file is left behind, as by a kill
  }
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ASSERT_EQ(made, 'y');
  const std::vector<std::string> left = strays(directory_, {});
  ASSERT_EQ(left.size(), 1U);
  const fs::path leftover = directory_ / left[0];
  fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(replace_with("293.387"));
  EXPECT_EQ(files_->remove_leftovers(target_.c_str()), 0U);
  EXPECT_TRUE(fs::exists(leftover));
  ::close(finish[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_EQ(files_->remove_leftovers(target_.c_str()), 1U);
  EXPECT_FALSE(fs::exists(leftover));
  for (const int end : {ready[0], ready[1], finish[0]}) ::close(end);
}

// After EINTR the descriptor is released: the close counts as done.
TEST_F(PosixFiles, InterruptedCloseCountsAsDone) {
  script.close = {interrupted};
  EXPECT_TRUE(replace_with("293.387"));
  EXPECT_EQ(read_file(target_), "293.387");
}

TEST_F(PosixFiles, InterruptedOpenAndReadAreRetried) {
  write_file(directory_ / "fft.txt", testing::example_fft);
  script.open = {interrupted, interrupted};
  script.read = {interrupted};
  const std::optional<FileHandle> file =
      files_->open_for_reading((directory_ / "fft.txt").string().c_str());
  ASSERT_TRUE(file);
  char buffer[64];
  EXPECT_EQ(files_->read(*file, buffer, sizeof buffer), 11);
  EXPECT_TRUE(files_->close(*file));

  script.open = {interrupted};
  EXPECT_TRUE(replace_with("293.387"));
  EXPECT_EQ(read_file(target_), "293.387");
}

// What a name means stays: the link, the second name and the permission
// bits all see the new value.
TEST_F(PosixFiles, WhatTheNameMeansIsKept) {
  const fs::path real = directory_ / "real.txt";
  write_file(real, "old");
  fs::create_symlink("real.txt", target_);
  EXPECT_TRUE(replace_with("1.5"));
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(read_file(real), "1.5");
  fs::remove(target_);

  fs::create_hard_link(real, target_);
  EXPECT_TRUE(replace_with("2.5"));
  EXPECT_EQ(read_file(real), "2.5");
  EXPECT_EQ(fs::hard_link_count(target_), 2U);
  fs::remove(target_);
  fs::remove(real);

  for (const mode_t mode : {0640, 0604, 0600, 0755}) {
    write_file(target_, "old");
    ASSERT_EQ(::chmod(target_.c_str(), mode), 0);
    EXPECT_TRUE(replace_with("3.5"));
    struct stat status {};
    ASSERT_EQ(::stat(target_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(read_file(target_), "3.5");
  }
}

// A name that equals the one asked for ignoring case, when the exact one
// is missing; the first in byte order of several; the exact one first.
TEST_F(PosixFiles, NamesAreFoundWhateverTheirCase) {
  struct Row {
    std::vector<std::string> present;  // each holds its own name
    const char* expected;              // what reading "fft.txt" gives; nullptr: nothing
  };
  const Row rows[] = {
      {{"FFT.TXT"}, "FFT.TXT"},
      {{"Fft.txt", "FFT.TXT", "fFt.txt"}, "FFT.TXT"},
      {{"fft.txt", "FFT.TXT"}, "fft.txt"},
      {{"fft.txt.bak", "FFT"}, nullptr},
  };
  for (const Row& row : rows) {
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    for (const std::string& name : row.present) write_file(directory_ / name, name);
    const std::optional<FileHandle> file =
        files_->open_for_reading((directory_ / "fft.txt").string().c_str());
    if (row.expected == nullptr) {
      EXPECT_FALSE(file);
      EXPECT_EQ(files_->last_error(), "No such file or directory");
      continue;
    }
    ASSERT_TRUE(file) << row.expected;
    char buffer[16] = {};
    files_->read(*file, buffer, sizeof buffer - 1);
    files_->close(*file);
    EXPECT_EQ(std::string(buffer), row.expected);
  }

  // Written: the name that stands, and no second file.
  fs::remove_all(directory_);
  fs::create_directories(directory_);
  write_file(directory_ / "STARTOFFSET.TXT", "old");
  EXPECT_TRUE(replace_with("4.5"));
  EXPECT_EQ(read_file(directory_ / "STARTOFFSET.TXT"), "4.5");
  EXPECT_EQ(strays(directory_, {"STARTOFFSET.TXT"}), std::vector<std::string>{});
}

// A current directory that was removed is named as the reason; a missing
// directory gives the system's text as before.
TEST_F(PosixFiles, RemovedDirectoryIsNamed) {
  FileSystem& files = platform_file_system();
  EXPECT_FALSE(files.create_for_writing((directory_ / "missing/startoffset.txt").string().c_str()));
  EXPECT_EQ(files.last_error(), "No such file or directory");

  const fs::path home = fs::current_path();
  fs::current_path(directory_);
  fs::remove(directory_);
  const std::optional<FileHandle> file = files.create_for_writing("startoffset.txt");
  const std::string reason = files.last_error();
  fs::current_path(home);
  EXPECT_FALSE(file);
  EXPECT_EQ(reason, "the current directory no longer exists");
}

}  // namespace
}  // namespace startoffset
