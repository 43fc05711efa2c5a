// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program's progress line: one self-updating line on a terminal
// behind standard error, with the directories done (of how many, when that
// is known), the rate and the errors so far.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "batch/batch_services.h"

namespace startoffset {

struct Counts {
  std::size_t done = 0;
  std::size_t warnings = 0;
  std::size_t errors = 0;
};

// The count and its word: "1 error", "2 errors".
std::string counted(std::size_t count, const char* one, const char* many);

// The one self-updating line on a terminal behind standard error.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(const BatchServices& services, Clock::time_point start)
      : services_(services), start_(start) {}

  void update(const Counts& counts, std::optional<std::size_t> total, Clock::time_point now);

  // When the line is next drawn, if the run goes on.
  Clock::time_point due() const;

  // Blanks the line and puts the cursor back at its start.
  void clear();

 private:
  const BatchServices& services_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  std::size_t drawn_ = 0;  // the columns the line covers; 0 when none is shown
};

}  // namespace startoffset
