// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <cstdio>

#include "support/standard_output.h"

namespace startoffset::testing {

// Swaps the process's standard output handle for a file's, and the destructor swaps it back. The
// object owns opened_ and closes it, but merely remembers saved_.
RedirectedStandardOutput RedirectedStandardOutput::to_file(const std::string& path) {
  std::fflush(stdout);
  RedirectedStandardOutput redirect;
  redirect.saved_ = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  redirect.opened_ = reinterpret_cast<std::intptr_t>(file);
  // This reaches code that calls GetStdHandle() from now on; the C runtime's stdout keeps its own
  // handle.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  redirect.active_ = true;
  return redirect;
}

// No pipe of Windows ends a process that writes to it.
RedirectedStandardOutput RedirectedStandardOutput::to_broken_pipe() { return {}; }

RedirectedStandardOutput::~RedirectedStandardOutput() {
  if (!active_) return;
  std::fflush(stdout);
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
  // Closed only after the swap back, so that the standard handle does not name a closed file.
  CloseHandle(reinterpret_cast<HANDLE>(opened_));
}

}  // namespace startoffset::testing
