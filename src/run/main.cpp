// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset: computes the start offset from "fft.txt", "sr.txt" and an
// optional offset on the command line; prints span, clock reading, mark and
// start offset, and writes the start offset into "startoffset.txt".
// "--help" and "--version" alone answer and touch no file.
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_device.h"
#include "files/directory_files.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/usage_switch.h"
#include "run/command_line.h"
#include "run/run.h"

namespace startoffset {
namespace {

// The tool's files: the current directory opened once and listed once
// through that handle (the tool runs on one thread), which also syncs it.
// Made on first use and never destroyed, as the run that uses them.
DirectoryFiles& tool_files() {
  alignas(DirectoryFiles) static unsigned char storage[sizeof(DirectoryFiles)];
  static auto* const files = [] {
    auto* made = new (storage) DirectoryFiles(open_current_directory().directory);
    made->keep_listing(DirectoryFiles::Listing::own_handle);
    return made;
  }();
  return *files;
}

// The tool's run, made on first use and never destroyed: the process's
// exit handling still closes its channels and hands on its console bytes.
StartOffsetRun& tool_run() {
  alignas(StartOffsetRun) static unsigned char storage[sizeof(StartOffsetRun)];
  static auto* const run = new (storage) StartOffsetRun(tool_files(), standard_output_console());
  return *run;
}

// Forgotten channels are closed on every normal exit.
void close_tool_channels() {
  tool_run().channels().close_all_channels();
  tool_run().channels().finish_console();
}

std::optional<std::string> write_output(std::string_view bytes) {
  return write_to_stream(StandardStream::output, bytes);
}

}  // namespace
}  // namespace startoffset

int main(int argc, char** argv) {
  startoffset::prepare_process();
  // A console line or an answer that cannot be written fails as a write;
  // the run goes on to startoffset.txt, and an answer says so.
  startoffset::keep_running_on_broken_pipe();
  // The arguments as the names and text they give (on Windows from the
  // wide command line), so that the offset is read from the same bytes on
  // every system.
  const std::vector<std::string> given = startoffset::name_arguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(given.size());
  for (const std::string& argument : given) pointers.push_back(argument.c_str());
  const std::span<const char* const> arguments(pointers);
  // The platform's own usage switch ("/?" on Windows) before the others.
  const auto request = startoffset::platform_usage_switch_given(arguments)
                           ? std::optional(startoffset::InformationRequest::usage)
                           : startoffset::information_request(arguments);
  if (request) {
    return startoffset::answer_information_request(*request, startoffset::write_output,
                                                   startoffset::write_error_line);
  }
  if (const auto note = startoffset::offset_note(arguments)) startoffset::write_error_line(*note);
  startoffset::StartOffsetRun& run = startoffset::tool_run();
  // A process that cannot register the hook still runs; its channels are
  // then closed by the run's own steps alone.
  static_cast<void>(std::atexit(startoffset::close_tool_channels));
  return startoffset::run_start_offset(run, startoffset::tool_files(), arguments,
                                       startoffset::write_error_line);
}
