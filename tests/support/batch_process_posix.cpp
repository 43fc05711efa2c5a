#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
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

// Whether the process has `path` open (on a descriptor of its own).
bool has_open(pid_t process, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(process) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::stoi(entry.path().filename().string()) >= runner_descriptors) continue;
    std::error_code link_error;
    if (std::filesystem::read_symlink(entry.path(), link_error).string() == path) return true;
  }
  return false;
}

}  // namespace

std::optional<BatchProcessRun> run_batch_interrupted_at_held_output(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::filesystem::path& held, std::string& held_bytes) {
  // A terminal whose output is stopped (as by ^S): a write to it waits
  // until the output is started again.
  const auto runner_own = [](int descriptor) {
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, runner_descriptors);
    close(descriptor);
    return moved;
  };
  const int master = runner_own(posix_openpt(O_RDWR | O_NOCTTY));
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return std::nullopt;
  const std::string terminal = ptsname(master);
  const int slave = runner_own(open(terminal.c_str(), O_RDWR | O_NOCTTY));
  if (slave < 0) return std::nullopt;
  termios settings{};
  tcgetattr(slave, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave, TCSANOW, &settings);
  if (tcflow(slave, TCOOFF) != 0) return std::nullopt;
  std::error_code link_error;
  std::filesystem::create_symlink(terminal, held, link_error);
  if (link_error) return std::nullopt;
  const std::string out_path = directory.string() + ".stdout";
  const std::string err_path = directory.string() + ".stderr";

  // The build's emulator (qemu for a cross build), then the program.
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
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  BatchProcessRun run;
  if (child < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;

  while (!has_open(child, terminal) && !past(deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGINT);
  // Give the signal time to arrive before the writer can go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tcflow(slave, TCOON);
  run = finish_child(child, deadline, out_path, err_path);
  char buffer[256];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    held_bytes.append(buffer, got);
  close(slave);
  close(master);
  return run;
}

}  // namespace startoffset::testing
