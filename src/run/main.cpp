// startoffset: computes the start offset from "fft.txt", "sr.txt" and an
// optional offset on the command line; prints span, clock reading, mark and
// start offset, and writes the start offset into "startoffset.txt".
// "--help" and "--version" alone answer and touch no file.
#include <span>

#include "platform/process.h"
#include "run/command_line.h"
#include "run/run.h"

int main(int argc, char** argv) {
  startoffset::prepare_process();
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  const std::span<const char* const> arguments = all.empty() ? all : all.subspan(1);
  if (const auto request = startoffset::information_request(arguments)) {
    return startoffset::answer_information_request(*request);
  }
  return startoffset::run_start_offset(arguments);
}
