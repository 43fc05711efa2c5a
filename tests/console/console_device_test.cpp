// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The platform's console device with standard output redirected to a file
// (and, where the platform has one, to a pipe whose reader has gone).
#include "console/console_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/scratch.h"
#include "support/standard_output.h"

namespace startoffset {
namespace {

using testing::RedirectedStandardOutput;

TEST(ConsoleDevice, RedirectedOutputGetsTheBytesUnchanged) {
  const std::string path = testing::scratch_path("console_redirected.txt");
  // CR LF, a lone LF, a zero byte, the text-mode end mark 0x1A and a high
  // byte: nothing may be translated or dropped.
  const std::string line(" 9.287982      143512\r\n\n\0\x1a\xff.\r\n", 29);
  {
    const auto redirect = RedirectedStandardOutput::to_file(path);
    const auto device = make_console_device();
    const ConsoleStart start = device->set_up();
    EXPECT_EQ(start.column, -1);
    EXPECT_EQ(start.line_width, 80U);
    device->write(line.data(), 9);
    device->write(line.data() + 9, line.size() - 9);
  }
  EXPECT_EQ(testing::read_file(path), line);
}

// Redirected bytes are gathered up to a line end and go out together; the
// rest of a line that never ends goes out at finish().
TEST(ConsoleDevice, RedirectedLineGoesOutAtItsEnd) {
  const std::string path = testing::scratch_path("console_gathered.txt");
  const std::string long_text(1500, 'x');
  std::string seen[3];
  {
    const auto redirect = RedirectedStandardOutput::to_file(path);
    const auto device = make_console_device();
    device->set_up();
    device->write(" 9.287982", 9);
    device->write("     ", 5);
    seen[0] = testing::read_file(path);
    device->write(" 295.887\r\n", 10);
    seen[1] = testing::read_file(path);
    device->write(long_text.data(), long_text.size());
    seen[2] = testing::read_file(path);
    device->write("ab", 2);
    device->finish();
  }
  EXPECT_EQ(seen[0], "") << "held until the line ends";
  EXPECT_EQ(seen[1], " 9.287982      295.887\r\n");
  EXPECT_GE(seen[2].size(), 24U + 1000) << "a long text is not held whole";
  EXPECT_EQ(testing::read_file(path), " 9.287982      295.887\r\n" + long_text + "ab");
}

// A line longer than the bytes gathered at once goes out whole and once,
// however it is split into writes.
TEST(ConsoleDevice, ALongRedirectedLineGoesOutWholeOnce) {
  std::string line;
  for (int i = 0; line.size() < 1300; ++i) line += std::to_string(i) + ' ';
  line += "\r\n";
  const std::vector<std::vector<std::size_t>> splits = {
      {line.size()}, {511, line.size() - 511}, {300, 700, line.size() - 1000}, {1, 512, 513}};
  for (const std::vector<std::size_t>& split : splits) {
    SCOPED_TRACE(::testing::PrintToString(split));
    const std::string path = testing::scratch_path("console_long.txt");
    {
      const auto redirect = RedirectedStandardOutput::to_file(path);
      const auto device = make_console_device();
      device->set_up();
      std::size_t at = 0;
      for (const std::size_t count : split) {
        device->write(line.data() + at, count);
        at += count;
      }
      device->write(line.data() + at, line.size() - at);
      device->finish();
    }
    EXPECT_EQ(testing::read_file(path), line);
  }
}

// A closed pipe must not end the process, once it has been told so as the
// programs' mains tell it: the line is lost, the run goes on.
TEST(ConsoleDevice, ClosedPipeDoesNotEndTheProcess) {
  keep_running_on_broken_pipe();
  ConsoleStart start{};
  {
    const auto redirect = RedirectedStandardOutput::to_broken_pipe();
    if (!redirect.active()) GTEST_SKIP() << "no such pipe on this platform";
    const auto device = make_console_device();
    start = device->set_up();
    device->write("lost\r\n", 6);
  }
  EXPECT_EQ(start.column, -1);
  EXPECT_EQ(start.line_width, 80U);
}

}  // namespace
}  // namespace startoffset
