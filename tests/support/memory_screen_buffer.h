// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A screen buffer in memory for the console sink's tests: cells with
// characters and attributes, a window and a cursor, changed the way a
// Windows console changes them (clipping at the buffer's edges, a cursor
// that drags the window along, refused positions outside the buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_buffer.h"

namespace startoffset::testing {

class MemoryScreenBuffer final : public ScreenBuffer {
 public:
  // A buffer of blank cells with `attributes`, whose window spans all
  // columns and `window_rows` rows from `window_top`; the cursor at (0, 0).
  MemoryScreenBuffer(std::int32_t width, std::int32_t height, std::int32_t window_top,
                     std::int32_t window_rows, std::uint16_t attributes);

  // Test set-up: what the user or another program did to the console.
  void fill_row(std::int32_t row, char character, std::uint16_t attributes);
  void place_cursor(CellPosition position) { cursor_ = position; }
  void place_window(CellRectangle window) { window_ = window; }
  void use_attributes(std::uint16_t attributes) { attributes_ = attributes; }
  // While on, query_info answers nothing.
  void fail_info_queries(bool fail) { info_fails_ = fail; }

  // What the buffer holds.
  std::string row_text(std::int32_t row) const;
  std::uint16_t attribute(std::int32_t column, std::int32_t row) const;
  CellPosition cursor() const { return cursor_; }
  CellRectangle window() const { return window_; }
  // Every draw_cells call so far, by its number of cells.
  const std::vector<std::size_t>& draws() const { return draws_; }

  std::optional<ScreenBufferInfo> query_info() override;
  void draw_cells(CellPosition start, const char* characters, std::size_t count,
                  std::uint16_t attributes) override;
  void scroll_rectangle(CellRectangle source, CellPosition destination,
                        std::uint16_t fill_attributes) override;
  void fill_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t width,
                 std::uint16_t attributes) override;
  void set_cursor(CellPosition position) override;
  void move_window(CellRectangle window) override;

 private:
  struct Cell {
    char character;
    std::uint16_t attributes;
  };

  bool inside(CellPosition position) const;
  Cell& cell(std::int32_t column, std::int32_t row);
  const Cell& cell(std::int32_t column, std::int32_t row) const;

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Cell> cells_;
  CellRectangle window_;
  CellPosition cursor_{0, 0};
  std::uint16_t attributes_;
  bool info_fails_ = false;
  std::vector<std::size_t> draws_;
};

}  // namespace startoffset::testing
