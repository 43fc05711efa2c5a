// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory with the system's own file calls, where the
// parameter files are things only POSIX has: the reason a run gives for a
// parameter file that is there but cannot be read.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "run/directory_run.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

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
