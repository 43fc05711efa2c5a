// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/standard_output.h"

namespace startoffset::testing {
namespace {

// Makes `descriptor` the standard output; returns the one of before.
int replace_standard_output(int descriptor) {
  // Bytes still in stdio's buffer belong to the old target and would otherwise come out at the new
  // one.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(descriptor, STDOUT_FILENO);
  // Descriptor 1 now refers to the same open file, so this copy is no longer needed.
  close(descriptor);
  return saved;
}

}  // namespace

RedirectedStandardOutput RedirectedStandardOutput::to_file(const std::string& path) {
  RedirectedStandardOutput redirect;
  redirect.saved_ = replace_standard_output(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  redirect.active_ = true;
  return redirect;
}

RedirectedStandardOutput RedirectedStandardOutput::to_broken_pipe() {
  RedirectedStandardOutput redirect;
  int ends[2];
  if (pipe(ends) != 0) return redirect;
  // With the only read end closed, a write raises SIGPIPE, or fails with EPIPE where the signal is
  // ignored.
  close(ends[0]);
  redirect.saved_ = replace_standard_output(ends[1]);
  redirect.active_ = true;
  return redirect;
}

RedirectedStandardOutput::~RedirectedStandardOutput() {
  // After a move the new object owns saved_; restoring here too would close it twice.
  if (!active_) return;
  std::fflush(stdout);
  dup2(static_cast<int>(saved_), STDOUT_FILENO);
  close(static_cast<int>(saved_));
}

}  // namespace startoffset::testing
