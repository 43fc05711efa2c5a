// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt is POSIX
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/batch_process.h"
#include "support/child_wait_posix.h"
#include "support/scratch.h"

namespace startoffset::testing {
namespace {

// Under qemu the program starts far slower than natively; this only
// catches hangs.
constexpr auto time_limit = std::chrono::seconds(120);

bool past(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() > deadline;
}

// Descriptors from here on are the runner's own: the program, which takes
// the lowest free ones, never has them.
constexpr int runner_descriptors = 200;

int runner_own(int descriptor) {
  if (descriptor < 0) return -1;
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, runner_descriptors);
  close(descriptor);
  return moved;
}

// Whether the process has `path` open (on a descriptor of its own), on
// any of its threads: a thread may keep its open files in a table of its own.
bool has_open(pid_t process, const std::string& path) {
  const std::string tasks = "/proc/" + std::to_string(process) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::error_code fd_error;
    for (const auto& entry : std::filesystem::directory_iterator(task.path() / "fd", fd_error)) {
      if (std::stoi(entry.path().filename().string()) >= runner_descriptors) continue;
      std::error_code link_error;
      if (std::filesystem::read_symlink(entry.path(), link_error).string() == path) return true;
    }
  }
  return false;
}

// A pseudo-terminal whose far side the test holds.
struct PseudoTerminal {
  int master = -1;
  std::string slave_name;
};

std::optional<PseudoTerminal> open_terminal(std::uint16_t columns) {
  PseudoTerminal terminal;
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.master < 0) return std::nullopt;
  const char* name = nullptr;
  if (grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0 ||
      (name = ptsname(terminal.master)) == nullptr) {
    close(terminal.master);
    return std::nullopt;
  }
  terminal.slave_name = name;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ioctl(terminal.master, TIOCSWINSZ, &size);
  return terminal;
}

// Makes `descriptor` the terminal's far end, with output passed unchanged.
void attach(const PseudoTerminal& terminal, int descriptor) {
  const int slave = open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY);
  termios settings{};
  if (tcgetattr(slave, &settings) == 0) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &settings);
  }
  dup2(slave, descriptor);
}

// What the terminal holds of the program's bytes, once the program ended.
std::string drain(const PseudoTerminal& terminal) {
  std::string bytes;
  fcntl(terminal.master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(terminal.master, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal.master);
  return bytes;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A terminal whose output is stopped (as by ^S): a write to it waits
// until the output is started again. Both ends are the runner's own.
struct StoppedTerminal {
  int master = -1;
  int slave = -1;
  std::string name;
};

std::optional<StoppedTerminal> open_stopped_terminal() {
  StoppedTerminal terminal;
  terminal.master = runner_own(posix_openpt(O_RDWR | O_NOCTTY));
  if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) {
    return std::nullopt;
  }
  terminal.name = ptsname(terminal.master);
  terminal.slave = runner_own(open(terminal.name.c_str(), O_RDWR | O_NOCTTY));
  if (terminal.slave < 0) return std::nullopt;
  termios settings{};
  tcgetattr(terminal.slave, &settings);
  cfmakeraw(&settings);
  tcsetattr(terminal.slave, TCSANOW, &settings);
  if (tcflow(terminal.slave, TCOOFF) != 0) return std::nullopt;
  return terminal;
}

std::string close_stopped_terminal(const StoppedTerminal& terminal) {
  std::string bytes;
  char buffer[256];
  fcntl(terminal.master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(terminal.master, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal.slave);
  close(terminal.master);
  return bytes;
}

// Starts the build's emulator (qemu for a cross build) with the program in
// `directory`, standard output and error on the terminals given or in the
// files.
pid_t start_batch(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                  const std::optional<PseudoTerminal>& output_terminal,
                  const std::optional<PseudoTerminal>& error_terminal, const std::string& out_path,
                  const std::string& err_path) {
  std::vector<std::string> words;
  std::istringstream emulator(STARTOFFSET_TOOL_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.emplace_back(STARTOFFSET_BATCH_PATH);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child != 0) return child;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (chdir(directory.c_str()) != 0) _exit(126);
  dup2(open("/dev/null", O_RDONLY), 0);
  if (output_terminal) {
    attach(*output_terminal, 1);
  } else {
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  }
  if (error_terminal) {
    attach(*error_terminal, 2);
  } else {
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

std::optional<HeldBatchRun> run_batch_held_at_output(const std::filesystem::path& directory,
                                                     const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& held,
                                                     const BatchHold& hold) {
  const std::optional<StoppedTerminal> stopped = open_stopped_terminal();
  if (!stopped) return std::nullopt;
  std::error_code link_error;
  std::filesystem::create_symlink(stopped->name, held, link_error);
  if (link_error) return std::nullopt;

  std::optional<PseudoTerminal> output_terminal;
  std::optional<PseudoTerminal> error_terminal;
  if (hold.output_on_terminal && !(output_terminal = open_terminal(80))) return std::nullopt;
  if (hold.error_terminal_width != 0 &&
      !(error_terminal = open_terminal(hold.error_terminal_width))) {
    return std::nullopt;
  }
  const std::string out_path = directory.string() + ".stdout";
  const std::string err_path = directory.string() + ".stderr";

  const double cpu_before = children_cpu_seconds();
  const pid_t child =
      start_batch(directory, arguments, output_terminal, error_terminal, out_path, err_path);
  HeldBatchRun run;
  if (child < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;

  while (!has_open(child, stopped->name) && !past(deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int sent = 0; hold.signal != 0 && sent < hold.signal_count; ++sent) {
    kill(child, hold.signal);
    // Give the signal time to arrive before the writer can go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(hold.hold);
  // Looked at without reaping it: the wait below takes its status.
  siginfo_t ended{};
  if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      ended.si_pid == child && (ended.si_code == CLD_KILLED || ended.si_code == CLD_DUMPED)) {
    run.ended_in_hold_by = ended.si_status;
  }
  tcflow(stopped->slave, TCOON);

  static_cast<BatchProcessRun&>(run) = finish_child(child, deadline, out_path, err_path);
  if (run.finished) run.cpu_seconds = children_cpu_seconds() - cpu_before;
  if (output_terminal) run.out = drain(*output_terminal);
  if (error_terminal) run.err = drain(*error_terminal);
  run.held_bytes = close_stopped_terminal(*stopped);
  return run;
}

}  // namespace startoffset::testing
