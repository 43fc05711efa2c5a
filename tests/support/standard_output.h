// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Standard output of the test process sent elsewhere for a while, for the
// tests of the platform's console device.
#pragma once

#include <cstdint>
#include <string>

namespace startoffset::testing {

class RedirectedStandardOutput {
 public:
  // Standard output goes to the file at `path` (created or emptied) for the
  // object's lifetime.
  static RedirectedStandardOutput to_file(const std::string& path);
  // Standard output goes to a pipe whose reader has already gone; not
  // active() where the platform has no such pipe to offer (Windows).
  static RedirectedStandardOutput to_broken_pipe();

  RedirectedStandardOutput(RedirectedStandardOutput&& other) noexcept
      : active_(other.active_), saved_(other.saved_), opened_(other.opened_) {
    other.active_ = false;
  }
  RedirectedStandardOutput(const RedirectedStandardOutput&) = delete;
  RedirectedStandardOutput& operator=(const RedirectedStandardOutput&) = delete;
  RedirectedStandardOutput& operator=(RedirectedStandardOutput&&) = delete;
  // Standard output goes back where it went before.
  ~RedirectedStandardOutput();

  bool active() const { return active_; }

 private:
  RedirectedStandardOutput() = default;

  bool active_ = false;
  std::intptr_t saved_ = -1;   // the standard output of before
  std::intptr_t opened_ = -1;  // what the redirection opened, if it keeps it
};

}  // namespace startoffset::testing
