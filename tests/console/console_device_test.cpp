// The platform's console device with standard output redirected to a file
// (and on POSIX to a pipe whose reader has gone).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "console/console_device.h"
#include "console/console_device.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace startoffset {
namespace {

// Standard output goes to `path` for the object's lifetime.
class RedirectedStandardOutput {
 public:
  explicit RedirectedStandardOutput(const std::string& path) {
    std::fflush(stdout);
#if defined(_WIN32)
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
#else
    saved_ = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
#endif
  }
  RedirectedStandardOutput(const RedirectedStandardOutput&) = delete;
  RedirectedStandardOutput& operator=(const RedirectedStandardOutput&) = delete;
  ~RedirectedStandardOutput() {
    std::fflush(stdout);
#if defined(_WIN32)
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
#else
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
#endif
  }

 private:
#if defined(_WIN32)
  HANDLE saved_;
  HANDLE file_;
#else
  int saved_;
#endif
};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ConsoleDevice, RedirectedOutputGetsTheBytesUnchanged) {
  const std::string path = std::string(STARTOFFSET_TEST_WORK_DIR) + "/console_redirected.txt";
  // CR LF, a lone LF, a zero byte, the text-mode end mark 0x1A and a high
  // byte: nothing may be translated or dropped.
  const std::string line(" 9.287982      143512\r\n\n\0\x1a\xff.\r\n", 29);
  {
    const RedirectedStandardOutput redirect(path);
    const auto device = make_console_device();
    const ConsoleStart start = device->set_up();
    EXPECT_EQ(start.column, -1);
    EXPECT_EQ(start.line_width, 80U);
    device->write(line.data(), 9);
    device->write(line.data() + 9, line.size() - 9);
  }
  EXPECT_EQ(file_bytes(path), line);
}

#if !defined(_WIN32)
// A closed pipe must not end the process: the line is lost, the run goes on.
TEST(ConsoleDevice, ClosedPipeDoesNotEndTheProcess) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const int saved = dup(STDOUT_FILENO);
  std::fflush(stdout);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  const auto device = make_console_device();
  const ConsoleStart start = device->set_up();
  device->write("lost\r\n", 6);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(start.column, -1);
  EXPECT_EQ(start.line_width, 80U);
}
#endif

// The installed device takes the place of the platform's until removed.
TEST(ConsoleDevice, InstalledDeviceReplacesThePlatformsOne) {
  struct Fake final : ConsoleDevice {
    ConsoleStart set_up() override { return {7, 33}; }
    void write(const char* /*data*/, std::size_t /*count*/) override {}
  } fake;
  ConsoleDevice& platform = console_device();
  install_console_device(&fake);
  EXPECT_EQ(&console_device(), &fake);
  install_console_device(nullptr);
  EXPECT_EQ(&console_device(), &platform);
}

}  // namespace
}  // namespace startoffset
