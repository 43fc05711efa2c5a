// The terminal on POSIX systems: its width, and a query answered on the
// controlling terminal's input.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/posix_write.h"
#include "platform/terminal.h"

namespace startoffset {
namespace {

// How long the terminal gets, in all, to answer the query.
constexpr std::int64_t answer_wait_ms = 100;
// Typed-ahead input beyond this is not looked through for the answer.
constexpr std::size_t answer_read_limit = 4096;

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
std::optional<std::string> exchange(int tty, std::string_view query, AnswerFinder finder) {
  write_all(tty, query.data(), query.size());

  std::string seen;
  const std::int64_t deadline = now_ms() + answer_wait_ms;
  while (seen.size() < answer_read_limit) {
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
    if (const auto answer_start = finder(seen)) {
      hand_back_input(tty, std::string_view(seen).substr(0, *answer_start));
      return seen.substr(*answer_start);
    }
  }
  hand_back_input(tty, seen);
  return std::nullopt;
}

}  // namespace

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

std::optional<std::uint32_t> terminal_width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

// Echo and canonical input are off only while the query runs. The settings
// change with TCSANOW both ways: TCSADRAIN would wait for the terminal to
// take all pending output, without bound when output is stopped (^S), and
// TCSAFLUSH would throw away the keys typed ahead. Typed-ahead keys read
// while looking for the answer are handed back while echo is still off:
// they were echoed when typed and must not show twice.
std::optional<std::string> ask_terminal(std::string_view query, AnswerFinder finder) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::nullopt;
  std::optional<std::string> answer;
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
      answer = exchange(tty, query, finder);
    }
  }
  close(tty);
  return answer;
}

}  // namespace startoffset
