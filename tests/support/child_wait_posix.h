// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Waiting for a child process of a test, with a time limit (POSIX only:
// included by the POSIX support files).
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset::testing {

// The words that start the batch program with `arguments`: the build's
// emulator (qemu for a cross build), the program, the arguments.
inline std::vector<std::string> batch_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  std::istringstream emulator(STARTOFFSET_TOOL_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.emplace_back(STARTOFFSET_BATCH_PATH);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// The words as the argument vector of execvp, ended by a null pointer.
inline std::vector<char*> argument_vector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// The child's wait status once it has ended; nothing when it was still
// running at `deadline` (it is then killed and reaped).
inline std::optional<int> wait_for_child(pid_t child,
                                         std::chrono::steady_clock::time_point deadline) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &wait_status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return wait_status;
}

// Waits for `child` as above, then takes its exit status and what it wrote
// into the files of its standard output and standard error.
inline ToolRun finish_child(pid_t child, std::chrono::steady_clock::time_point deadline,
                            const std::filesystem::path& out_path,
                            const std::filesystem::path& err_path) {
  ToolRun run;
  const std::optional<int> ended = wait_for_child(child, deadline);
  if (!ended) return run;
  run.finished = WIFEXITED(*ended);
  run.status = run.finished ? WEXITSTATUS(*ended) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace startoffset::testing
