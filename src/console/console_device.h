// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The device behind channel 0.
//
// The channel table asks it once for the console channel's start column and
// line width, then hands it every byte written on channel 0. A write never
// fails as far as the caller can tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace startoffset {

struct ConsoleStart {
  std::int32_t column;       // -1 when standard output is not a console
  std::uint32_t line_width;  // 80 when standard output is not a console
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual ConsoleStart set_up() = 0;
  // A device may hold bytes back until a line end, so that a line goes out
  // in one piece; finish() hands on whatever it still holds.
  virtual void write(const char* bytes, std::size_t count) noexcept = 0;
  virtual void finish() noexcept {}
  // False for a device that shows nothing, so that a run need not lay out
  // a line that nobody sees.
  virtual bool shows_bytes() const noexcept { return true; }
};

// A new device for this process's standard output. It looks at what
// standard output is when set_up() runs, not before. Bytes for a file, a
// pipe or a terminal are gathered until a line end (or finish()) and go
// out in one write; a console screen buffer gets each write as it comes.
std::unique_ptr<ConsoleDevice> make_console_device();

// The process's own device of that kind, for the tool: made on first use
// without a heap allocation and never destroyed, since exit handling may
// still hand it bytes.
ConsoleDevice& standard_output_console();

// A device that takes every byte and shows none, with the start values of
// redirected output (column -1, line width 80): the run for one directory
// computes the console line without printing it.
class DiscardingConsole final : public ConsoleDevice {
 public:
  ConsoleStart set_up() override { return {-1, 80}; }
  void write(const char* /*bytes*/, std::size_t /*count*/) noexcept override {}
  bool shows_bytes() const noexcept override { return false; }
};

}  // namespace startoffset
