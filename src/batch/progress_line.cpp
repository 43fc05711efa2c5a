// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/progress_line.h"

#include <algorithm>

namespace startoffset {
namespace {

using std::chrono::milliseconds;

// The progress line appears once a run has taken this long, and is redrawn
// at most this often.
constexpr auto progress_delay = milliseconds(1000);
constexpr auto progress_interval = milliseconds(200);

}  // namespace

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

void ProgressLine::update(const Counts& counts, std::optional<std::size_t> total,
                          Clock::time_point now) {
  if (!services_.error_is_terminal || now - start_ < progress_delay) return;
  if (drawn_ != 0 && now - last_draw_ < progress_interval) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = std::string(program_name) + ": " + std::to_string(counts.done);
  if (total) text += '/' + std::to_string(*total);
  text += counts.done == 1 && !total ? " directory" : " directories";
  text += ", " +
          std::to_string(static_cast<std::size_t>(static_cast<double>(counts.done) / seconds)) +
          "/s, " + counted(counts.errors, "error", "errors");
  // One column short of the width, so that the terminal never wraps.
  const std::size_t room = services_.error_width > 1 ? services_.error_width - 1 : 1;
  if (text.size() > room) text.resize(room);
  std::string bytes = '\r' + text;
  if (drawn_ > text.size()) bytes.append(drawn_ - text.size(), ' ');
  services_.write_error(bytes);
  drawn_ = std::max(drawn_, text.size());
}

ProgressLine::Clock::time_point ProgressLine::due() const {
  return drawn_ == 0 ? start_ + progress_delay : last_draw_ + progress_interval;
}

void ProgressLine::clear() {
  if (drawn_ == 0) return;
  std::string bytes = "\r";
  bytes.append(drawn_, ' ');
  bytes += '\r';
  services_.write_error(bytes);
  drawn_ = 0;
}

}  // namespace startoffset
