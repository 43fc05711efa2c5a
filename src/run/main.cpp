// startoffset: computes the start offset from "fft.txt", "sr.txt" and an
// optional offset on the command line; prints span, clock reading, mark and
// start offset, and writes the start offset into "startoffset.txt".
#include <span>

#include "platform/process.h"
#include "run/run.h"

int main(int argc, char** argv) {
  startoffset::prepare_process();
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  return startoffset::run_start_offset(arguments.empty() ? arguments : arguments.subspan(1));
}
