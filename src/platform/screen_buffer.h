// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A console screen buffer: a grid of cells (a character and its attributes),
// a window onto some of its rows, and a cursor.
//
// The console sink (console/console_sink.h) draws channel 0's text through
// this interface. On Windows it is the console API on the standard output
// handle; the tests use an in-memory buffer that behaves the same way. Rows and columns are buffer coordinates counted from 0;
// rectangles include both corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace startoffset {

struct CellPosition {
  std::int32_t column;
  std::int32_t row;
};

struct CellRectangle {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

struct ScreenBufferInfo {
  std::int32_t width;   // columns of the buffer
  std::int32_t height;  // rows of the buffer
  CellRectangle window;
  CellPosition cursor;
  std::uint16_t attributes;  // those that new text is drawn with
};

// The character that blank cells hold.
inline constexpr char blank_cell = ' ';

class ScreenBuffer {
 public:
  virtual ~ScreenBuffer() = default;

  // The buffer's size, window, cursor and current attributes; nothing when
  // the buffer does not answer (the handle is no console).
  virtual std::optional<ScreenBufferInfo> query_info() = 0;

  // Puts `count` characters into consecutive cells of one row from `start`,
  // all with `attributes`. Cells beyond the buffer's edge are dropped.
  virtual void draw_cells(CellPosition start, const char* characters, std::size_t count,
                          std::uint16_t attributes) = 0;

  // Copies the cells of `source` so that its top-left cell lands on
  // `destination`; the cells of `source` that the copy does not cover become
  // blanks with `fill_attributes`.
  virtual void scroll_rectangle(CellRectangle source, CellPosition destination,
                                std::uint16_t fill_attributes) = 0;

  // Blanks `row_count` rows of `width` cells from column 0 of `first_row`,
  // giving them `attributes`.
  virtual void fill_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t width,
                         std::uint16_t attributes) = 0;

  // Places the cursor. A console moves its window when the cursor would
  // fall outside it, so that the cursor stays visible.
  virtual void set_cursor(CellPosition position) = 0;

  // Places the window on the given cells of the buffer.
  virtual void move_window(CellRectangle window) = 0;
};

// The screen buffer of standard output when it is a console (Windows);
// nothing otherwise, and always nothing on POSIX systems. Opening it also
// lets Ctrl-C reach the process from the console's input.
std::unique_ptr<ScreenBuffer> open_console_screen_buffer();

}  // namespace startoffset
