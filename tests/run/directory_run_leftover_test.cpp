// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory, with the system's own file calls and times of
// the last change: a new file that an interrupted run left behind is
// removed, and the run says so; a dry run leaves it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "run/directory_run.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryRun, FindsALeftoverRemoved) {
  for (const bool write : {true, false}) {
    SCOPED_TRACE(write ? "run" : "dry run");
    const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run_leftover";
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::write_file(dir / "fft.txt", testing::example_fft);
    testing::write_file(dir / "sr.txt", testing::example_sr);
    const fs::path leftover = dir / ".startoffset.txt.0123456789abcdef.tmp";
    testing::write_file(leftover, "1");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    DirectoryRunOptions options;
    options.write_output = write;
    const DirectoryRun run = run_in_directory(dir.string(), "2.5", options);
    EXPECT_EQ(run.leftover_removed, write);
    EXPECT_EQ(fs::exists(leftover), !write);
    EXPECT_EQ(run.start_offset, "295.887");
    EXPECT_FALSE(run.write_failure);
  }
}

// A UNIX socket at the name, bound and left there.
void make_socket(const fs::path& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
}

// A parameter file that is there but cannot be read says the system's own
// reason for it, not some text, and not the reason of an earlier failure
// on the same thread (the missing fft.txt of the run before each).
TEST(DirectoryRun, AParameterFileThatCannotBeReadSaysItsOwnReason) {
  const fs::path base = fs::path(STARTOFFSET_TEST_WORK_DIR) / "directory_run_reasons";
  const struct {
    const char* name;
    void (*make)(const fs::path& sr);
    const char* reason;
  } rows[] = {
      {"directory", [](const fs::path& sr) { fs::create_directory(sr); }, "Is a directory"},
      {"socket", make_socket, "No such device or address"},  // ENXIO from the open
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path missing = base / "missing";
    fs::remove_all(base);
    fs::create_directories(missing);
    const fs::path dir = base / row.name;
    fs::create_directories(dir);
    testing::write_file(dir / "fft.txt", testing::example_fft);
    row.make(dir / "sr.txt");
    const DirectoryRun before = run_in_directory(missing.string(), "", {});
    ASSERT_TRUE(before.fft.missing);
    const DirectoryRun run = run_in_directory(dir.string(), "", {});
    EXPECT_FALSE(run.sr.missing);
    EXPECT_EQ(run.sr.error, row.reason);
    EXPECT_EQ(run.start_offset, "nan");
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace startoffset
