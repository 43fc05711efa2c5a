// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The played terminal on POSIX systems.
//
// Processes: the test holds the pseudo-terminal's master side. A child
// ("leader") starts a session whose controlling terminal is the slave side,
// then starts the asking process ("asker") in a process group of its own
// (the foreground one unless the play says background): a stop signal then
// stops the asker, as it would a job under a shell, since its group is not
// orphaned. The leader reports the asker's pid and every change of its state
// on a pipe; the asker reports its result on another.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt is POSIX
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/terminal_column.h"
#include "support/terminal_player.h"

namespace startoffset::testing {
namespace {

constexpr double late_reply_seconds = 0.3;
constexpr double signal_after_seconds = 0.05;
constexpr double play_limit_seconds = 20;

double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void write_whole(int fd, const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

bool read_whole(int fd, void* data, std::size_t count) {
  char* bytes = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t got = read(fd, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// A pseudo-terminal: the master side, and the slave's name.
struct PseudoTerminal {
  int master = -1;
  std::string slave_name;

  bool open_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    if (name == nullptr) return false;
    slave_name = name;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);
    return true;
  }
  ~PseudoTerminal() {
    if (master >= 0) close(master);
  }
};

// What the asker sends back once it has asked; then the size of what it
// found left on the terminal's input, and those bytes.
struct AskerResult {
  std::int32_t column;
  double seconds;
};

// Reads what is left on the terminal's input (the asker's standard input)
// until it stays quiet for 0.2 s.
std::string drain_input() {
  termios settings{};
  tcgetattr(STDIN_FILENO, &settings);
  termios raw = settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string keys;
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) break;
    char bytes[512];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) break;
    keys.append(bytes, static_cast<std::size_t>(got));
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  return keys;
}

[[noreturn]] void run_asker(const TerminalPlay& play, int terminal, int elsewhere, int go,
                            int result) {
  setpgid(0, 0);
  char byte = 0;
  if (!read_whole(go, &byte, 1)) _exit(3);
  dup2(terminal, STDIN_FILENO);
  dup2(play.output_elsewhere ? elsewhere : terminal, STDOUT_FILENO);
  if (play.input_closed) close(STDIN_FILENO);
  if (play.term != nullptr) {
    setenv("TERM", play.term, 1);
  } else {
    unsetenv("TERM");
  }
  const double start = now_seconds();
  const std::int32_t column = terminal_cursor_column();
  const double seconds = now_seconds() - start;
  const AskerResult record{column, seconds};
  write_whole(result, &record, sizeof record);
  if (play.input_closed) dup2(terminal, STDIN_FILENO);
  // A background job may not read its terminal; its input is not looked at.
  const std::string keys = play.background ? std::string() : drain_input();
  const auto keys_size = static_cast<std::uint32_t>(keys.size());
  write_whole(result, &keys_size, sizeof keys_size);
  write_whole(result, keys.data(), keys.size());
  _exit(0);
}

// State reports from the leader: first the asker's pid, then wait statuses.
[[noreturn]] void run_leader(const TerminalPlay& play, const std::string& slave_name, int elsewhere,
                             int go, int result, int report, int resume) {
  setsid();
  const int terminal = open(slave_name.c_str(), O_RDWR);
  if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(2);
  if (play.hang_up) signal(SIGHUP, SIG_IGN);  // inherited by the asker
  const pid_t asker = fork();
  if (asker < 0) _exit(2);
  if (asker == 0) run_asker(play, terminal, elsewhere, go, result);
  close(result);
  close(go);
  setpgid(asker, asker);
  if (!play.background) tcsetpgrp(terminal, asker);
  const std::int32_t pid = asker;
  write_whole(report, &pid, sizeof pid);
  for (;;) {
    int status = 0;
    if (waitpid(asker, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(2);
    }
    write_whole(report, &status, sizeof status);
    if (!WIFSTOPPED(status)) break;
    char byte = 0;
    if (!read_whole(resume, &byte, 1)) _exit(2);
    kill(asker, SIGCONT);
  }
  _exit(0);
}

struct Pipe {
  int ends[2] = {-1, -1};
  bool open_pipe() { return pipe2(ends, O_CLOEXEC) == 0; }
  int read_end() const { return ends[0]; }
  int write_end() const { return ends[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }
  void close_end(int i) {
    if (ends[i] >= 0) close(ends[i]);
    ends[i] = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
};

// The test's side of the play, after the processes have started.
class Player {
 public:
  struct Ends {
    pid_t asker;
    int go;      // a byte here starts the asker
    int result;  // the asker's result
    int report;  // the leader's reports of the asker's state
    int resume;  // a byte here has a stopped asker continued
  };

  Player(const TerminalPlay& play, int& master, int slave, const termios& found, Ends ends)
      : play_(play), master_(master), slave_(slave), found_(found), ends_(ends) {}

  void run(TerminalOutcome& outcome) {
    const double limit = now_seconds() + play_limit_seconds;
    if (!type_ahead(outcome, limit)) return;
    const char start = 'g';
    write_whole(ends_.go, &start, 1);
    while (!(result_done_ && asker_done_)) {
      if (now_seconds() > limit) return fail(outcome, "the asker did not finish");
      play_terminal_side(outcome);
      const short master_events = flooding_ ? POLLIN | POLLOUT : POLLIN;
      pollfd ready[3] = {{master_, master_events, 0},
                         {result_done_ ? -1 : ends_.result, POLLIN, 0},
                         {asker_done_ ? -1 : ends_.report, POLLIN, 0}};
      if (poll(ready, 3, 10) < 0 && errno != EINTR) return fail(outcome, "poll failed");
      if ((ready[0].revents & POLLIN) != 0) take_output(outcome, 0);
      if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) take_result();
      if ((ready[2].revents & (POLLIN | POLLHUP)) != 0 && !take_report(outcome)) {
        return fail(outcome, "no state report");
      }
    }
    take_output(outcome, 100);  // an echo of the answer would come now
    AskerResult record{};
    std::uint32_t keys_size = 0;
    if (result_bytes_.size() >= sizeof record + sizeof keys_size) {
      std::memcpy(&record, result_bytes_.data(), sizeof record);
      std::memcpy(&keys_size, result_bytes_.data() + sizeof record, sizeof keys_size);
      outcome.column = record.column;
      outcome.seconds = record.seconds;
      outcome.keys_left = result_bytes_.substr(sizeof record + sizeof keys_size, keys_size);
    }
  }

 private:
  // Keys typed ahead: written, and taken in by the terminal (their echo
  // has come back) before the asker starts.
  bool type_ahead(TerminalOutcome& outcome, double limit) {
    const std::string& keys = play_.typed_ahead;
    std::size_t typed = 0;
    while (typed < keys.size() || (typed > 0 && outcome.written.empty())) {
      if (now_seconds() > limit) {
        fail(outcome, "the typed-ahead keys were not taken");
        return false;
      }
      if (typed < keys.size()) {
        const ssize_t put = write(master_, keys.data() + typed, keys.size() - typed);
        if (put > 0) typed += static_cast<std::size_t>(put);
      }
      take_output(outcome, 10);
    }
    return true;
  }

  // What the terminal and the user do: once the query has come, the
  // answer (at once or late) and the signal, each when its time is due.
  void play_terminal_side(TerminalOutcome& outcome) {
    const double now = now_seconds();
    if (!outcome.query_seen && outcome.written.find(cursor_column_query) != std::string::npos) {
      outcome.query_seen = true;
      termios at_query{};
      tcgetattr(slave_, &at_query);
      outcome.quiet_at_query = (at_query.c_lflag & (ICANON | ECHO)) == 0;
      if (play_.reply == Reply::at_once) reply_at_ = now;
      if (play_.reply == Reply::late) reply_at_ = now + late_reply_seconds;
      if (play_.signal != 0) signal_at_ = now + signal_after_seconds;
      if (play_.hang_up) {
        close(master_);
        master_ = -1;
      }
    }
    if (reply_at_ >= 0 && now >= reply_at_) {
      write_whole(master_, play_.answer.data(), play_.answer.size());
      reply_at_ = -1;
      flooding_ = !play_.flood_unit.empty();
    }
    if (flooding_) flood();
    if (signal_at_ >= 0 && now >= signal_at_) {
      kill(ends_.asker, play_.signal);
      signal_at_ = -1;
    }
  }

  // As much of the flood as the terminal takes now. An endless one stops
  // once the asker has its column, so that what is left can be drained.
  void flood() {
    const bool endless = play_.flood_bytes == 0;
    for (int writes = 0; writes < 64; ++writes) {
      if (endless ? result_bytes_.size() >= sizeof(AskerResult) : flooded_ >= play_.flood_bytes) {
        flooding_ = false;
        if (!endless) write_whole(master_, play_.after_flood.data(), play_.after_flood.size());
        return;
      }
      if (flood_chunk_.empty()) {
        while (flood_chunk_.size() < 4096) flood_chunk_ += play_.flood_unit;
      }
      std::size_t count = flood_chunk_.size();
      if (!endless) count = std::min(count, play_.flood_bytes - flooded_);
      const ssize_t put = write(master_, flood_chunk_.data(), count);
      if (put <= 0) return;  // the terminal's input is full for now
      flooded_ += static_cast<std::size_t>(put);
      // A unit cut by a short write goes on where it stopped.
      flood_chunk_ = flood_chunk_.substr(static_cast<std::size_t>(put)) +
                     flood_chunk_.substr(0, static_cast<std::size_t>(put));
    }
  }

  void take_result() {
    char bytes[4096];
    const ssize_t got = read(ends_.result, bytes, sizeof bytes);
    if (got > 0) result_bytes_.append(bytes, static_cast<std::size_t>(got));
    if (got == 0) result_done_ = true;
  }

  // A change of the asker's state: the settings are looked at there and
  // then; a stopped asker is continued.
  bool take_report(TerminalOutcome& outcome) {
    int status = 0;
    if (!read_whole(ends_.report, &status, sizeof status)) return false;
    termios now_settings{};
    tcgetattr(slave_, &now_settings);
    outcome.settings_kept = same_settings(found_, now_settings);
    if (WIFSTOPPED(status)) {
      outcome.stopped_by = WSTOPSIG(status);
      const char again = 'c';
      write_whole(ends_.resume, &again, 1);
      return true;
    }
    if (WIFSIGNALED(status)) outcome.ended_by = WTERMSIG(status);
    asker_done_ = true;
    return true;
  }

  void take_output(TerminalOutcome& outcome, int wait_ms) {
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN) != 0) {
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) return;
      outcome.written.append(bytes, static_cast<std::size_t>(got));
      wait_ms = 0;
    }
  }

  static void fail(TerminalOutcome& outcome, const char* why) { outcome.trouble = why; }

  const TerminalPlay& play_;
  int& master_;  // -1 once the terminal has hung up
  int slave_;
  termios found_;
  Ends ends_;
  double reply_at_ = -1;
  double signal_at_ = -1;
  bool flooding_ = false;
  std::size_t flooded_ = 0;
  std::string flood_chunk_;
  std::string result_bytes_;
  bool result_done_ = false;
  bool asker_done_ = false;
};

}  // namespace

std::vector<int> terminal_end_signals() { return {SIGINT, SIGTERM, SIGHUP, SIGQUIT}; }
int terminal_stop_signal() { return SIGTSTP; }

bool terminal_play_supported() { return true; }

bool keys_can_be_handed_back() {
  PseudoTerminal terminal;
  if (!terminal.open_pair()) return false;
  const int slave = open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  termios raw{};
  tcgetattr(slave, &raw);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &raw);
  const char sent = 'k';
  char back = 0;
  const bool kept = ioctl(slave, TIOCSTI, &sent) == 0 && read(slave, &back, 1) == 1 && back == sent;
  close(slave);
  return kept;
}

TerminalOutcome play_terminal(const TerminalPlay& play) {
  TerminalOutcome outcome;
  PseudoTerminal terminal;
  PseudoTerminal elsewhere;
  Pipe go, result, report, resume;
  if (!terminal.open_pair() || !elsewhere.open_pair() || !go.open_pipe() || !result.open_pipe() ||
      !report.open_pipe() || !resume.open_pipe()) {
    outcome.trouble = "no pseudo-terminal or pipe";
    return outcome;
  }
  fcntl(terminal.master, F_SETFL, O_NONBLOCK);
  // The test's own hold on the slave: its settings are read through it, and
  // the terminal stays open after the processes have ended.
  const int slave = open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int elsewhere_slave = open(elsewhere.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios found{};
  if (slave < 0 || elsewhere_slave < 0 || tcgetattr(slave, &found) != 0) {
    outcome.trouble = "the slave side cannot be opened";
    return outcome;
  }
  const pid_t leader = fork();
  if (leader < 0) {
    outcome.trouble = "fork failed";
    return outcome;
  }
  if (leader == 0) {
    // Only the test's side may hold these ends: a stopped asker's leader
    // must see the end of the resume pipe once the test is gone.
    go.close_write();
    result.close_read();
    report.close_read();
    resume.close_write();
    // Nor the masters: a terminal hangs up only once its last master is closed.
    close(terminal.master);
    close(elsewhere.master);
    run_leader(play, terminal.slave_name, elsewhere_slave, go.read_end(), result.write_end(),
               report.write_end(), resume.read_end());
  }
  go.close_read();
  result.close_write();
  report.close_write();
  resume.close_read();
  std::int32_t asker = 0;
  if (!read_whole(report.read_end(), &asker, sizeof asker)) {
    outcome.trouble = "the session did not start";
  } else {
    Player(play, terminal.master, slave, found,
           {asker, go.write_end(), result.read_end(), report.read_end(), resume.write_end()})
        .run(outcome);
    if (!outcome.trouble.empty()) {
      kill(asker, SIGKILL);
      kill(leader, SIGKILL);
    }
  }
  go.close_write();
  resume.close_write();
  int status = 0;
  waitpid(leader, &status, 0);
  close(slave);
  close(elsewhere_slave);
  return outcome;
}

}  // namespace startoffset::testing
