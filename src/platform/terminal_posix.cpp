// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A query answered on the controlling terminal's input, on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigprocmask is POSIX
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix_write.h"
#include "platform/terminal.h"

namespace startoffset {
namespace {

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits up to `timeout_ms` for input on `tty`; false when none came.
bool input_ready(int tty, int timeout_ms) {
  for (;;) {
    pollfd ready{tty, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    return polled > 0 && (ready.revents & POLLIN) != 0;
  }
}

// Reads what `tty` has for us now into `bytes`; the count read, 0 when
// there was nothing (or the read failed).
std::size_t read_available(int tty, char* bytes, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(tty, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

// Puts bytes back into the terminal's input, as if typed again, so that the
// user's keys reach the next reader. TIOCSTI is switched off on some systems
// (Linux's dev.tty.legacy_tiocsti, OpenBSD); there the bytes from the first
// refused one on are lost. Only keys typed during the wait can meet this:
// keys typed before the query keep the query from being sent.
void hand_back_input(int tty, std::string_view bytes) {
  for (const char byte : bytes) {
    if (ioctl(tty, TIOCSTI, &byte) != 0) return;
  }
}

// The signals by which the user ends or stops a process from the terminal,
// blocked for as long as the object lives: a pending one takes effect, with
// its usual action, when the old mask comes back.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;
  ~TerminalSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

// The controlling terminal, opened for the query, with its settings as
// found; closed, with the settings put back, whichever way the query ends.
class ControllingTerminal {
 public:
  ControllingTerminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;
  ~ControllingTerminal() {
    restore();
    if (fd_ >= 0) close(fd_);
  }

  int fd() const { return fd_; }

  // Echo and line mode off, reads returning at once. The settings change
  // with TCSANOW both ways: TCSADRAIN would wait for the terminal to take
  // all pending output, without bound when output is stopped (^S), and
  // TCSAFLUSH would throw away keys typed ahead.
  bool quiet() {
    if (fd_ < 0 || tcgetattr(fd_, &found_) != 0) return false;
    termios quiet = found_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &quiet) != 0) {
      // A failed change may still have made part of it.
      tcsetattr(fd_, TCSANOW, &found_);
      return false;
    }
    changed_ = true;
    return true;
  }

  void restore() {
    if (!changed_) return;
    changed_ = false;
    while (tcsetattr(fd_, TCSANOW, &found_) != 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
  termios found_{};
  bool changed_ = false;
};

// Sends the query and hands the reader what comes back until it has the
// whole answer or the bound has passed; then what else has come in already,
// so that every key handed back goes back in the order typed. That last
// part is bounded too: a terminal that keeps sending would never leave
// the input empty.
void exchange(int tty, std::string_view query, TerminalAnswerReader& reader) {
  write_all(tty, query.data(), query.size());
  char bytes[4096];
  const std::int64_t deadline = now_ms() + terminal_answer_bound_ms;
  for (bool complete = false; !complete;) {
    const std::int64_t left = deadline - now_ms();
    if (left <= 0 || !input_ready(tty, static_cast<int>(left))) break;
    const std::size_t got = read_available(tty, bytes, sizeof bytes);
    if (got == 0) break;
    complete = reader.take(std::string_view(bytes, got));
  }
  for (std::size_t drained = 0; drained < terminal_keys_kept && input_ready(tty, 0);) {
    const std::size_t got = read_available(tty, bytes, sizeof bytes);
    if (got == 0) break;
    reader.take(std::string_view(bytes, got));
    drained += got;
  }
}

}  // namespace

bool ask_terminal(std::string_view query, TerminalAnswerReader& reader) {
  // Standard output must be the controlling terminal itself, and we its
  // foreground job: the foreground process group of a terminal can be
  // learnt only by a process whose controlling terminal it is (another
  // terminal's device cannot simply be compared with /dev/tty's: that is a
  // device of its own). Output on another terminal gets no query, and
  // neither does a background job ("startoffset &"): changing the
  // terminal's settings from the background would stop the process.
  if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return false;

  // Held before the settings change and released after they are back, so
  // that no signal ends or stops the process with echo and line mode off.
  const TerminalSignalsHeld held;
  ControllingTerminal tty;
  if (!tty.quiet()) return false;
  // Keys already typed ahead (line mode is off now, so a partial line shows
  // too) would have to be read past to find the answer: leave them, and ask
  // nothing.
  if (input_ready(tty.fd(), 0)) return false;
  exchange(tty.fd(), query, reader);
  // Keys typed during the wait were not echoed; they go back while echo is
  // still off, so that they do not show now, in the middle of the output,
  // but where the next reader (the shell) shows them.
  hand_back_input(tty.fd(), reader.keys());
  tty.restore();
  return true;
}

}  // namespace startoffset
