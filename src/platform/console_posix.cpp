// The console device on POSIX systems: plain bytes to standard output, with
// the start values taken from the terminal when there is one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/posix_write.h"

namespace startoffset {
namespace {

constexpr std::uint32_t default_line_width = 80;
// How long the terminal gets, in all, to answer the cursor query.
constexpr std::int64_t report_wait_ms = 100;
// Typed-ahead input beyond this is not looked through for the answer.
constexpr std::size_t report_read_limit = 4096;

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint32_t terminal_width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return default_line_width;
  }
  return size.ws_col;
}

// Puts bytes back into the terminal's input, as if typed again, so that the
// user's typed-ahead keys reach the next reader. TIOCSTI is switched off on
// many systems (Linux's dev.tty.legacy_tiocsti, OpenBSD); there the bytes
// from the first refused one on are lost.
void hand_back_input(int tty, std::string_view bytes) {
  for (const char byte : bytes) {
    if (ioctl(tty, TIOCSTI, &byte) != 0) return;
  }
}

// The terminal's settings, put back when the query is over, whichever way
// it ends.
class SavedTerminal {
 public:
  SavedTerminal(int tty, const termios& settings) : tty_(tty), settings_(settings) {}
  SavedTerminal(const SavedTerminal&) = delete;
  SavedTerminal& operator=(const SavedTerminal&) = delete;
  ~SavedTerminal() { tcsetattr(tty_, TCSANOW, &settings_); }

 private:
  int tty_;
  termios settings_;
};

// Sends the query on `tty`, which is in non-canonical mode without echo,
// and reads until the answer has come or the time is up. Reads one byte at
// a time so that nothing after the answer is taken from the input.
std::int32_t ask_cursor_column(int tty) {
  static constexpr char query[] = "\x1b[6n";
  write_all(tty, query, sizeof query - 1);

  std::string seen;
  const std::int64_t deadline = now_ms() + report_wait_ms;
  while (seen.size() < report_read_limit) {
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) break;
    pollfd ready{tty, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char byte = 0;
    const ssize_t got = ::read(tty, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    seen.push_back(byte);
    if (byte != 'R') continue;
    if (const auto report = find_cursor_report(seen)) {
      hand_back_input(tty, std::string_view(seen).substr(0, report->offset));
      return report->column > 0 ? report->column - 1 : 0;
    }
  }
  hand_back_input(tty, seen);
  return 0;
}

// The cursor's column on the controlling terminal, 0 when it cannot be
// learnt (no terminal, a background job, no answer in time).
//
// Echo and canonical input are off only while the query runs. The settings
// change with TCSANOW both ways: TCSADRAIN would wait for the terminal to
// take all pending output, without bound when output is stopped (^S), and
// TCSAFLUSH would throw away the keys typed ahead. Typed-ahead keys read
// while looking for the answer are handed back while echo is still off:
// they were echoed when typed and must not show twice.
std::int32_t cursor_column() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return 0;
  std::int32_t column = 0;
  termios settings{};
  // Only a foreground job may ask: changing the settings of the terminal
  // from a background job ("startoffset &") would stop the process.
  if (tcgetpgrp(tty) == getpgrp() && tcgetattr(tty, &settings) == 0) {
    termios quiet = settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (tcsetattr(tty, TCSANOW, &quiet) == 0) {
      const SavedTerminal restore(tty, settings);
      column = ask_cursor_column(tty);
    }
  }
  close(tty);
  return column;
}

class PosixConsole final : public ConsoleDevice {
 public:
  ConsoleStart set_up() override {
    // A reader that went away must not end the process: the console line is
    // lost, and the run goes on to write its file.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    if (isatty(STDOUT_FILENO) == 0) return {-1, default_line_width};
    const std::uint32_t line_width = terminal_width();
    return {cursor_column(), line_width};
  }

  void write(const char* bytes, std::size_t count) override {
    write_all(STDOUT_FILENO, bytes, count);
  }
};

}  // namespace

std::unique_ptr<ConsoleDevice> make_console_device() { return std::make_unique<PosixConsole>(); }

}  // namespace startoffset
