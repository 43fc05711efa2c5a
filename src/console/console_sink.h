// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Channel 0's text drawn cell by cell into a console screen buffer.
//
// The sink never hands the console a character stream: it puts each drawn
// byte into a cell itself, moves the cursor for CR and LF, wraps at the
// buffer's right edge and scrolls, so the output runs down the buffer as on
// a terminal. The window follows the cursor down; once the window reaches
// the end of the buffer, the buffer's contents move up.
//
// Output uses the `text_region`: full-width rows whose top is the window's
// top row at the start of each write and whose height is the window's
// height when the console was set up. Example on an 80 x 300 buffer with
// the window on rows 0..24 and the cursor at (0, 24): writing "ab\r\n"
// draws "ab" on row 24, then the region and the window move down to rows
// 1..25 and the cursor goes to (0, 25).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console_device.h"
#include "platform/screen_buffer.h"

namespace startoffset {

class ConsoleSink {
 public:
  // At most this many drawn bytes are collected before they go to the
  // buffer (and never more than one row's worth per draw).
  static constexpr std::size_t collection_size = 1024;

  // `at_set_up` is the buffer's answer when the console was set up.
  ConsoleSink(ScreenBuffer& buffer, const ScreenBufferInfo& at_set_up);

  // The console channel's start values: the cursor's column and the
  // buffer's width at set-up.
  ConsoleStart start() const noexcept { return start_; }

  // Draws the bytes (count 0 does nothing), then places the cursor and, if
  // the region moved, the window. Never fails: a buffer that stops
  // answering is taken as 80 x 25 with attribute 7.
  void write(const char* bytes, std::size_t count) noexcept;

  // On when the last write filled the region's last row to its last
  // column: the cursor waits on that cell and the next write first moves to
  // the start of the next row.
  bool pending_line_end() const { return pending_line_end_; }
  // The region of the last write (before the first write: of set-up).
  CellRectangle text_region() const { return text_region_; }

 private:
  struct Collection;

  void remember_window(const ScreenBufferInfo& info);
  // Takes the buffer's geometry and attributes for the write, or the
  // fallbacks when it does not answer; returns where the cursor stands.
  CellPosition query_buffer();
  void draw(Collection& collection, CellPosition& cursor);
  std::int32_t scroll_to(std::int32_t row);

  ScreenBuffer& buffer_;
  ConsoleStart start_;
  std::int32_t region_height_;
  // The window's rows and the buffer's width as last queried.
  std::int32_t window_top_;
  std::int32_t window_bottom_;
  std::int32_t buffer_width_;
  bool pending_line_end_ = false;

  // State of the write in progress.
  CellRectangle text_region_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint16_t attributes_ = 0;
};

}  // namespace startoffset
