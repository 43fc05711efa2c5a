#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

}  // namespace

std::optional<BatchProcessRun> run_batch_interrupted_at_fifo(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::filesystem::path& fifo, const std::string& fifo_bytes) {
  if (mkfifo(fifo.c_str(), 0644) != 0) return std::nullopt;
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

  // A FIFO opens for writing without waiting only once a reader has it open.
  int writer = -1;
  while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         !past(deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGINT);
  if (writer >= 0) {
    // Give the signal time to arrive before the reader can go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fcntl(writer, F_SETFL, 0);
    const ssize_t written = write(writer, fifo_bytes.data(), fifo_bytes.size());
    static_cast<void>(written);
    close(writer);
  }

  return finish_child(child, deadline, out_path, err_path);
}

}  // namespace startoffset::testing
