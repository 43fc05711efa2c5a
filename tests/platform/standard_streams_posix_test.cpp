// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Writing a standard stream: short and interrupted writes go on where they
// stopped, and a failure gives its own reason, also for a write that takes
// nothing without naming an error (errno left as an earlier call set it).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string>

#include "platform/posix_write.h"

namespace startoffset {
namespace {

// What each write does: takes at most `taken` bytes (-1: all), or fails
// with `error`.
struct Step {
  long taken = -1;
  int error = 0;
};
std::deque<Step> steps;
std::string written;

ssize_t scripted_write(int /*fd*/, const void* bytes, std::size_t count) {
  Step step;
  if (!steps.empty()) {
    step = steps.front();
    steps.pop_front();
  }
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  if (step.taken >= 0 && static_cast<std::size_t>(step.taken) < count) {
    count = static_cast<std::size_t>(step.taken);
  }
  written.append(static_cast<const char*>(bytes), count);
  return static_cast<ssize_t>(count);
}

TEST(StandardStreams, EveryByteOrTheFailuresOwnReason) {
  const struct {
    const char* name;
    std::deque<Step> steps;
    const char* reason;  // nullptr: every byte went out
    const char* written;
  } rows[] = {
      {"whole", {}, nullptr, "0123456789"},
      {"short and interrupted", {{3, 0}, {-1, EINTR}, {2, 0}}, nullptr, "0123456789"},
      {"nothing taken at once", {{0, 0}}, "Input/output error", ""},
      {"nothing taken after some", {{4, 0}, {0, 0}}, "Input/output error", "0123"},
      {"a full device after some", {{4, 0}, {-1, ENOSPC}}, "No space left on device", "0123"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    steps = row.steps;
    written.clear();
    errno = EAGAIN;  // as an earlier call left it
    const std::optional<std::string> reason = write_all_or_reason(1, "0123456789", scripted_write);
    EXPECT_EQ(reason,
              row.reason == nullptr ? std::nullopt : std::optional<std::string>(row.reason));
    EXPECT_EQ(written, row.written);
  }
}

}  // namespace
}  // namespace startoffset
