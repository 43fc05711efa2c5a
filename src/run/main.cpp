// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset: computes the start offset from "fft.txt", "sr.txt" and an
// optional offset on the command line; prints span, clock reading, mark and
// start offset, and writes the start offset into "startoffset.txt".
// "--help" and "--version" alone answer and touch no file.
#include <span>

#include "platform/process.h"
#include "platform/standard_streams.h"
#include "run/command_line.h"
#include "run/run.h"

int main(int argc, char** argv) {
  startoffset::prepare_process();
  // A console line or an answer that cannot be written fails as a write;
  // the run goes on to startoffset.txt, and an answer says so.
  startoffset::keep_running_on_broken_pipe();
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  const std::span<const char* const> arguments = all.empty() ? all : all.subspan(1);
  if (const auto request = startoffset::information_request(arguments)) {
    return startoffset::answer_information_request(*request);
  }
  if (const auto note = startoffset::offset_note(arguments)) startoffset::write_error_line(*note);
  return startoffset::run_start_offset(arguments);
}
