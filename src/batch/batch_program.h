// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program: startoffset's computation over many directories in one
// process, a row per directory on standard output, progress and a summary
// on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "batch/tree_walk.h"
#include "batch/ordered_pipeline.h"
#include "files/directory_files.h"
#include "platform/list_input.h"
#include "platform/thread_files.h"
#include "run/directory_run.h"

namespace startoffset {

using RunFunction = std::function<DirectoryRun(
    std::string_view directory, std::string_view offset_text, const DirectoryRunOptions& options)>;

// What the program needs from the world: the platform's services in the
// program, fakes in the tests.
struct BatchServices {
  RunFunction run = run_in_directory;
  DirectoryAccess access;
  // Standard output; false when the bytes could not all be written.
  std::function<bool(std::string_view bytes)> write_output;
  // The system's reason for the last write_output that failed.
  std::function<std::string()> output_error = [] { return std::string("write error"); };
  // Where the file of --output is made, its name as given: replaced whole
  // when the run ends, as startoffset.txt is.
  FileSystem* output_files = &platform_exact_file_system();
  // Standard error: bytes as they are (the progress line), and whole lines
  // (the line end added as the platform writes it).
  std::function<void(std::string_view bytes)> write_error;
  std::function<void(std::string_view text)> write_error_line;
  bool output_is_terminal = false;
  bool error_is_terminal = false;
  std::uint32_t error_width = 80;
  // The signal that asked the program to stop, or 0.
  std::function<int()> interrupt_signal = [] { return 0; };
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  // The processors the program may run on: the default number of jobs.
  unsigned cores = 1;
  std::string version;
  ThreadStarter start_thread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
  // Called first on each thread of a run with more than one job: gives it
  // a table of open files of its own. Empty where threads cannot have
  // one: the threads then work in the directories the walk opened.
  std::function<bool()> own_file_table =
      thread_file_tables_exist() ? std::function<bool()>(give_thread_own_file_table) : nullptr;
  // Opens the list of --from ("-": standard input).
  std::function<std::unique_ptr<ListInput>(const std::string& name, std::string& error)> open_list =
      open_list_input;
};

// The services of the platform: standard output and error, the terminal
// behind standard error, the interrupt flag (platform/interrupt.h; the
// caller starts watching), the processors the process may run on, the
// real run, the project's version.
BatchServices platform_batch_services();

// The whole program, for the arguments after the program's path. Returns
// the exit status: 0 when every "startoffset.txt" was written, 1 when any
// could not be (or a directory or the list could not be read, or the rows
// could not be written, or the file of --output made), 2 for a bad
// command line or a list that cannot be opened, 128 + the signal when
// interrupted.
int batch_main(std::span<const char* const> arguments, const BatchServices& services);

}  // namespace startoffset
