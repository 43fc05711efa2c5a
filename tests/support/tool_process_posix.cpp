// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/child_wait_posix.h"
#include "support/tool_process.h"

namespace startoffset::testing {
namespace {

// Under qemu a run takes far longer than natively; this only catches hangs.
constexpr auto time_limit = std::chrono::seconds(300);

// The command that runs the tool: the build's emulator (qemu for a cross
// build), then whatever STARTOFFSET_TOOL_WRAPPER names (valgrind, say),
// then the tool and its arguments.
std::vector<std::string> command_line(const std::vector<std::string>& arguments,
                                      Program program) {
  std::vector<std::string> words;
  std::istringstream emulator(STARTOFFSET_TOOL_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  if (const char* wrapper = std::getenv("STARTOFFSET_TOOL_WRAPPER")) {
    std::istringstream wrapper_words(wrapper);
    for (std::string word; wrapper_words >> word;) words.push_back(word);
  }
  words.emplace_back(program == Program::batch ? STARTOFFSET_BATCH_PATH : STARTOFFSET_TOOL_PATH);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace

bool tool_output_supported(ToolOutput /*output*/) { return true; }

ToolRun run_tool(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                 ToolOutput output, Program program) {
  const std::filesystem::path out_path = directory.string() + ".stdout";
  const std::filesystem::path err_path = directory.string() + ".stderr";
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);

  const std::vector<std::string> words = command_line(arguments, program);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  if (output == ToolOutput::broken_pipe) {
    if (pipe(pipe_ends) != 0) return {};
    close(pipe_ends[0]);  // the reader is gone before the tool starts
  }

  const pid_t child = fork();
  if (child == 0) {
    // The test process may ignore SIGPIPE; the tool must meet the default.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    switch (output) {
      case ToolOutput::file:
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        break;
      case ToolOutput::closed:
        close(1);
        break;
      case ToolOutput::broken_pipe:
        dup2(pipe_ends[1], 1);
        break;
      case ToolOutput::full_device:
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  ToolRun run;
  if (child < 0) return run;

  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  return finish_child(child, deadline, out_path, err_path);
}

}  // namespace startoffset::testing
