// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What the batch program takes from the world: the platform's services in
// the program (its main makes them), fakes in the tests. The dispatch, the
// run of the rows, the merge and the progress line all see the world only
// through these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "batch/tree_walk.h"
#include "batch/worker_threads.h"
#include "files/directory_files.h"
#include "files/owned_directory.h"
#include "run/directory_run.h"

namespace startoffset {

// The name the program gives itself in its messages.
inline constexpr const char* program_name = "startoffset-batch";

using RunFunction = std::function<DirectoryRun(
    std::string_view directory, std::string_view offset_text, const DirectoryRunOptions& options)>;

// The list of --from, open: its bytes, read once from its start to its
// end, and the system's reason for a read that failed. Made from what
// opening the list gave: the platform's list (platform/list_input.h) or a
// test's own, any object with the same two calls; nothing when that was
// nothing.
class ListSource {
 public:
  ListSource() = default;
  template <typename Input>
  ListSource(std::unique_ptr<Input> input) {  // NOLINT(*-explicit-*): what an opening returns
    if (!input) return;
    const std::shared_ptr<Input> held(std::move(input));
    read_ = [held](char* buffer, std::size_t count) { return held->read(buffer, count); };
    error_ = [held] { return held->error(); };
  }

  explicit operator bool() const { return static_cast<bool>(read_); }
  // Reads up to count bytes: the number read, 0 at the end, negative when
  // the read failed (error() then says why).
  std::ptrdiff_t read(char* buffer, std::size_t count) const { return read_(buffer, count); }
  std::string error() const { return error_(); }

 private:
  std::function<std::ptrdiff_t(char* buffer, std::size_t count)> read_;
  std::function<std::string()> error_;
};

// What the program needs from the world: the platform's services in the
// program (its main makes them), fakes in the tests.
struct BatchServices {
  RunFunction run = run_in_directory;
  DirectoryAccess access;
  // Standard output; false when the bytes could not all be written.
  std::function<bool(std::string_view bytes)> write_output;
  // The system's reason for the last write_output that failed.
  std::function<std::string()> output_error = [] { return std::string("write error"); };
  // Where the file of --output is made, its name as given: replaced whole
  // when the run ends, as startoffset.txt is (the main gives the current
  // directory's files, each name as it is spelled).
  FileSystem* output_files = nullptr;
  // The OUTDIR of --merge: the user's own directory, or why it is refused.
  std::function<OwnedDirectory(const std::string& path)> open_owned_directory =
      [](const std::string& path) { return startoffset::open_owned_directory(path); };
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
  // a table of open files of its own, false where the system refuses (a
  // container's filter of system calls). Empty where threads cannot have
  // one. The run tries it once before it starts its threads: where it is
  // refused, every thread shares the process's table, and the blocks and
  // the walk are sized for that.
  std::function<bool()> own_file_table;
  // Opens the list of --from ("-": standard input): nothing, with the
  // system's reason in `error`, when it cannot be opened.
  std::function<ListSource(const std::string& name, std::string& error)> open_list;
  // The system's limit on a path: a name of the list longer than this (or
  // than 64 KiB) is a row of its own, and is not read whole.
  std::size_t longest_path = SIZE_MAX;
  // How many files the process may hold open (ulimit -n): the durable
  // blocks, whose directories stay open until they are synced, are kept
  // to a share of it.
  std::size_t open_file_limit = SIZE_MAX;
  // How many of them the process holds open as it starts (the standard
  // streams and the like; the list and the file of --output come on top).
  std::size_t open_files_in_use = 3;
  // True when the command line is the platform's own usage switch ("/?"
  // alone on Windows).
  std::function<bool(std::span<const char* const> arguments)> usage_switch_given =
      [](std::span<const char* const>) { return false; };
};

}  // namespace startoffset
