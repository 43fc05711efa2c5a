// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program's view of its standard streams on a real terminal: the
// progress line goes where standard error is a terminal and is cut to that
// terminal's width, whatever standard output is.
#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt is POSIX
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_program.h"
#include "batch_fakes.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

// A pseudo-terminal of `columns` columns; its slave side open.
struct Terminal {
  int master = -1;
  int slave = -1;
  explicit Terminal(std::uint16_t columns) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);  // NOLINT(concurrency-mt-unsafe): one thread
    if (name == nullptr) return;
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// The platform's services with standard output and error on the given
// descriptors for the moment they are looked at.
BatchServices services_with(int output, int error) {
  const int saved_output = dup(STDOUT_FILENO);
  const int saved_error = dup(STDERR_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(error, STDERR_FILENO);
  BatchServices services = platform_batch_services();
  dup2(saved_output, STDOUT_FILENO);
  dup2(saved_error, STDERR_FILENO);
  close(saved_output);
  close(saved_error);
  return services;
}

TEST(BatchServices, TheProgressLineFollowsTheTerminalBehindStandardError) {
  const Terminal narrow(57);
  const Terminal wide(100);
  ASSERT_GE(narrow.slave, 0) << "no pseudo-terminal";
  ASSERT_GE(wide.slave, 0) << "no pseudo-terminal";
  const int file = open(testing::scratch_path("batch_services.txt").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);

  struct Row {
    const char* name;
    int output;
    int error;
    bool output_is_terminal;
    bool error_is_terminal;
    std::uint32_t error_width;
  };
  const Row rows[] = {
      {"error_on_a_terminal", file, narrow.slave, false, true, 57},
      {"output_on_a_terminal", wide.slave, file, true, false, 80},
      {"each_on_its_own", wide.slave, narrow.slave, true, true, 57},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BatchServices services = services_with(row.output, row.error);
    EXPECT_EQ(services.output_is_terminal, row.output_is_terminal);
    EXPECT_EQ(services.error_is_terminal, row.error_is_terminal);
    EXPECT_EQ(services.error_width, row.error_width);
  }
  close(file);
}

// A list that opens but cannot be read (a directory) says why, with the
// system's reason for the read; nothing is run and the status is 1.
TEST(BatchServices, AListThatCannotBeReadSaysWhy) {
  const std::string directory = testing::scratch_path("list_directory");
  std::filesystem::create_directories(directory);
  testing::Captured captured;
  // The platform's list, as the services have it by default.
  const BatchServices services = testing::capturing_services(captured);
  EXPECT_EQ(testing::run_program({"--from", directory}, services), 1);
  EXPECT_EQ(testing::lines_of(captured.out),
            std::vector<std::string>{"directory,span,clock,mark,start_offset,status,detail"});
  EXPECT_TRUE(captured.err.starts_with("startoffset-batch: cannot read " + directory +
                                       ": Is a directory\n"))
      << captured.err;
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace startoffset
