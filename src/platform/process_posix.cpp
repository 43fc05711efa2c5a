// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX

#include "platform/process.h"

namespace startoffset {

namespace {

void ignore_signal(int signal_number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, nullptr);
}

}  // namespace

// A file-size limit (ulimit -f) must not end the run: the write that passes
// it fails with EFBIG instead, and takes the failure path of any write.
void prepare_process() { ignore_signal(SIGXFSZ); }

void keep_running_on_broken_pipe() { ignore_signal(SIGPIPE); }

std::vector<std::string> name_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace startoffset
