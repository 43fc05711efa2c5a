// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The progress line as a terminal shows it: each drawing over the last,
// whatever became shorter, and nothing of it once it is cleared.
#include "batch/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace startoffset {
namespace {

// One line of a terminal: a CR goes back to its start, every other byte
// takes the column under the cursor.
class TerminalLine {
 public:
  void take(std::string_view bytes) {
    for (const char byte : bytes) {
      if (byte == '\r') {
        column_ = 0;
        continue;
      }
      if (column_ == shown_.size()) shown_ += ' ';
      shown_[column_++] = byte;
    }
  }
  // What is shown, its trailing blanks cut.
  std::string shown() const { return shown_.substr(0, shown_.find_last_not_of(' ') + 1); }

 private:
  std::string shown_;
  std::size_t column_ = 0;
};

TEST(ProgressLine, EachDrawingBlanksWhatTheLastLeftBeyondIt) {
  using std::chrono::milliseconds;
  TerminalLine terminal;
  BatchServices services;
  services.error_is_terminal = true;
  services.error_width = 80;
  services.write_error = [&](std::string_view bytes) { terminal.take(bytes); };
  const ProgressLine::Clock::time_point start{};
  ProgressLine line(services, start);
  const struct {
    int at_ms;
    std::size_t done;
    std::size_t errors;
    const char* shown;
  } drawings[] = {
      {1000, 100, 0, "startoffset-batch: 100 directories, 100/s, 0 errors"},
      {2000, 198, 0, "startoffset-batch: 198 directories, 99/s, 0 errors"},  // a falling rate
      {3000, 198, 1, "startoffset-batch: 198 directories, 66/s, 1 error"},
      {40000, 198, 1, "startoffset-batch: 198 directories, 4/s, 1 error"},
      {40100, 5, 0, "startoffset-batch: 198 directories, 4/s, 1 error"},  // too soon: not drawn
  };
  for (const auto& drawing : drawings) {
    line.update({drawing.done, 0, drawing.errors}, std::nullopt,
                start + milliseconds(drawing.at_ms));
    EXPECT_EQ(terminal.shown(), drawing.shown) << drawing.at_ms << " ms";
  }
  line.clear();
  EXPECT_EQ(terminal.shown(), "");
}

}  // namespace
}  // namespace startoffset
